#!/usr/bin/env bash
# Builds the fuzz targets (the sanitizer build) and runs the named ones, one after the other:
#   scripts/fuzz.sh [--time SECONDS] [--workers N] [--out DIR] TARGET...
#   scripts/fuzz.sh --list
# Each target runs for SECONDS (default 600) with N workers (default one a core), from its
# seeds in fuzz/TARGET/corpus, which it only reads. New corpus entries, crashes and the workers'
# logs go to DIR/TARGET/{corpus,crashes,logs} (DIR defaults to $TMPDIR/quartet-fuzz), never into
# the tree. Fails when a target cannot run or found a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=600
workers=$(nproc)
out=${TMPDIR:-/tmp}/quartet-fuzz
targets=()
list=false
usage() {
    echo "usage: $0 [--time SECONDS] [--workers N] [--out DIR] TARGET... | --list" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
    --time) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    --workers) [ $# -ge 2 ] || usage; workers=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    --list) list=true; shift ;;
    -*) usage ;;
    *) targets+=("$1"); shift ;;
    esac
done
for number in "$seconds" "$workers"; do
    [[ "$number" =~ ^[1-9][0-9]*$ ]] || { echo "$0: '$number' is not a positive number" >&2; exit 2; }
done
if $list; then
    for dir in fuzz/*/; do
        [ -f "$dir/CMakeLists.txt" ] && basename "$dir"
    done
    exit 0
fi
[ ${#targets[@]} -gt 0 ] || usage
for target in "${targets[@]}"; do
    if [ ! -f "fuzz/$target/CMakeLists.txt" ]; then
        echo "$0: no fuzz target '$target' (see --list)" >&2
        exit 2
    fi
done

JOBS=${JOBS:-$(nproc)} scripts/build.sh sanitize
mkdir -p "$out"
out=$(cd "$out" && pwd)
status=0
for target in "${targets[@]}"; do
    work=$out/$target
    mkdir -p "$work/corpus" "$work/crashes" "$work/logs"
    # A copy runs, so that building meanwhile neither fails on nor changes the running program.
    program=$work/${target}_fuzz
    cp "$root/build/sanitize/fuzz/${target}_fuzz" "$program"
    before=$(find "$work/crashes" -type f | wc -l)
    echo "$target: $workers workers for ${seconds}s, into $work"
    # Forked workers: a crash, a hang (25 s) or running out of memory is kept and the run goes
    # on; the workers' reports stay in the folder they run in.
    log=$work/logs/$(date +%Y%m%d-%H%M%S).log
    ran=0
    (cd "$work/logs" && "$program" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -timeout=25 -max_total_time="$seconds" \
        -artifact_prefix="$work/crashes/" "$work/corpus" "$root/fuzz/$target/corpus" \
        >"$log" 2>&1) || ran=$?
    found=$(($(find "$work/crashes" -type f | wc -l) - before))
    entries=$(find "$work/corpus" -type f | wc -l)
    echo "$target: $entries entries in $work/corpus, $found new crashes in $work/crashes; log $log"
    grep -E '^#[0-9]+: cov' "$log" | tail -1 || true
    if [ "$found" -gt 0 ]; then
        status=1
    elif [ "$ran" -ne 0 ]; then
        echo "$target: the fuzzer failed ($ran); see $log" >&2
        status=1
    fi
done
exit $status
