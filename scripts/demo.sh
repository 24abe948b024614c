#!/usr/bin/env bash
# Runs each tool's demonstration (scripts/demo/*.sh) against the release build, in a scratch home.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QUARTET_BIN="$root/build/release/bin"
export QUARTET_HOME
QUARTET_HOME=$(mktemp -d)
export DEMO_DIR="$QUARTET_HOME"
trap 'rm -rf "$QUARTET_HOME"' EXIT
shown=0
for part in "$root"/scripts/demo/*.sh; do
    [ -e "$part" ] || continue
    echo "==== $(basename "$part" .sh)"
    bash "$part"
    shown=1
done
[ "$shown" -eq 1 ] || echo "No tool is built yet."
