#!/usr/bin/env bash
# Reading tables and dates (chartle_front_bench), without a peer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec /usr/bin/python3 "$root/benchmarks/measure.py" gbench "$root/build/release/benchmarks/chartle_front_bench"
