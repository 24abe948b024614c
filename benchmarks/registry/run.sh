#!/usr/bin/env bash
# What every tool run pays for the store: a process that opens it and reads one value,
# beside a process that does nothing.
set -euo pipefail
wand="${QUARTET_BIN:?}/hivewand"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
runs=1000
"$wand" set 'Software\Brimwell' Error '"ERROR #42: Cannot write to file"'

per_run() {  # per_run COMMAND...: microseconds per run, over $runs runs
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
    end=$(date +%s%N)
    echo $(((end - start) / runs / 1000))
}
read_one=$(per_run "$wand" get 'Software\Brimwell' Error)
nothing=$(per_run /bin/true)
echo "open the store and read one value: $read_one us per process ($nothing us for /bin/true)"
