#!/usr/bin/env bash
# What every tool run pays for the store: a process that opens it and reads one value,
# beside a process that does nothing, with the peak memory of each; then the store's own
# operations (registry_bench).
set -euo pipefail
wand="${QUARTET_BIN:?}/hivewand"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
. "$(cd "$(dirname "$0")" && pwd)/../common.sh"
"$wand" set 'Software\Brimwell' Error '"ERROR #42: Cannot write to file"'

# 1,000 processes each, so that the start-up cost shows.
heading
row "open the store, read a value (x1000)" \
    "$(measure_loop 1000 "$wand" get 'Software\Brimwell' Error)" \
    "/bin/true (baseline, x1000)" "$(measure_loop 1000 /bin/true)"
/usr/bin/python3 "$(dirname "$0")/../measure.py" gbench \
    "$(cd "$(dirname "$0")/../.." && pwd)/build/release/benchmarks/registry_bench"
