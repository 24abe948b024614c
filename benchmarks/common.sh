# Sourced by every benchmark script, so all measure and report the same way (measure.py).
bench_tool=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/measure.py
measure() { /usr/bin/python3 "$bench_tool" run "$@"; }  # measure [--runs N] -- COMMAND...
heading() { /usr/bin/python3 "$bench_tool" heading; }
row() { /usr/bin/python3 "$bench_tool" row "$@"; }  # row CASE OURS PEER THEIRS
# quick_size NORMAL SMALL: the input size; SMALL in the quick mode that only shows a benchmark
# still runs ($QUARTET_BENCH_QUICK, set by the test run).
quick_size() { if [ -n "${QUARTET_BENCH_QUICK:-}" ]; then echo "$2"; else echo "$1"; fi; }
# measure_loop N COMMAND...: one measurement of N runs in a row, one process each; the peak is
# that of the largest.
measure_loop() {
    local n=$(quick_size "$1" 2)
    shift
    measure -- bash -c 'for ((i = 0; i < $0; i++)); do "$@"; done' "$n" "$@"
}
