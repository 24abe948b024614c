#!/usr/bin/env bash
# Runs the benchmarks: every benchmarks/NAME/run.sh, or only the NAMEs given, each in a step of
# its own, so one that fails does not stop the others. Ends with one table of every comparison,
# also written to benchmarks/last-run.txt, and exits 1 when any benchmark failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QUARTET_BIN="$root/build/release/bin"
if [ $# -gt 0 ]; then
    names=("$@")
else
    names=()
    for script in "$root"/benchmarks/*/run.sh; do names+=("$(basename "$(dirname "$script")")"); done
fi
QUARTET_BENCH_ROWS=$(mktemp)
export QUARTET_BENCH_ROWS
trap 'rm -f "$QUARTET_BENCH_ROWS"' EXIT
failed=()
for name in "${names[@]}"; do
    script=$root/benchmarks/$name/run.sh
    echo "==== $name"
    if [ ! -f "$script" ]; then
        echo "==== $name: no such benchmark (benchmarks/$name/run.sh)" >&2
        failed+=("$name")
        continue
    fi
    QUARTET_BENCH_NAME=$name bash "$script"
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "==== $name FAILED: run.sh exited with $status (its messages are above)" >&2
        failed+=("$name")
    fi
done
echo
echo "==== summary (ratio: Quartet's time over the peer's, lower is better)"
/usr/bin/python3 "$root/benchmarks/measure.py" summary "$QUARTET_BENCH_ROWS" |
    tee "$root/benchmarks/last-run.txt"
if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
