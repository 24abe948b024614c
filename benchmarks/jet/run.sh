#!/usr/bin/env bash
# tabrex reading a Jet file against mdb-export of the same tables (Order Details and Orders of
# nwind.mdb), each program run 50 times in a row so that start-up does not hide the reading.
# Best of three such runs; peak memory of the tabrex runs beside.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${QUARTET_BIN:-$root/build/release/bin}
packed=${QUARTET_SHARED:-$root/../shared}/data/jet/nwind.mdb.xz
if [ ! -e "$packed" ] || ! command -v mdb-export >/dev/null; then
    echo "skipped: needs $packed and mdb-export"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
cd "$work"
xz -dc "$packed" >nwind.mdb
measure() { /usr/bin/python3 "$root/benchmarks/tabrex/measure.py" - -- bash -c "$1"; }
repeat() { echo "for i in \$(seq 50); do $1 >/dev/null; done"; }

for table in "Order Details" Orders; do
    read -r t1 m1 <<<"$(measure "$(repeat "'$bin/tabrex' output nwind.mdb '$table'")")"
    read -r t2 _ <<<"$(measure "$(repeat "mdb-export -T '%Y-%m-%d %H:%M:%S' nwind.mdb '$table'")")"
    printf '%-36s tabrex %7.3f s %7d KiB   mdb-export %7.3f s   ratio %5.2f\n' \
        "export $table x50" "$t1" "$m1" "$t2" "$(echo "$t1 / $t2" | bc -l)"
done
