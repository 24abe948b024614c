#!/usr/bin/env bash
# chartle beside gnuplot's gif and svg terminals: the same tables drawn at the same size, whole
# processes timed (best of 30) with their peak memory, file sizes compared.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/*.gp "$work"/
cd "$work"
/usr/bin/python3 "$here/compare.py" "$QUARTET_BIN/chartle"
