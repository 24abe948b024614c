#!/usr/bin/env bash
# Runs every benchmark: the Google Benchmark programs of the release build, then benchmarks/*/run.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QUARTET_BIN="$root/build/release/bin"
for program in "$root"/build/release/benchmarks/*_bench; do
    [ -x "$program" ] || continue
    echo "==== $(basename "$program")"
    "$program"
done
for script in "$root"/benchmarks/*/run.sh; do
    [ -e "$script" ] || continue
    echo "==== $(basename "$(dirname "$script")")"
    bash "$script"
done
