#!/usr/bin/env bash
# tabrex reading a Jet file against mdb-export of the same tables (Order Details and Orders of
# nwind.mdb), each program run 50 times in a row so that start-up does not hide the reading.
# Best of three such runs.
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
. "$here/../common.sh"
xz -dc "$packed" >nwind.mdb

heading
for table in "Order Details" Orders; do
    row "export $table x50" "$(measure_loop 50 "$bin/tabrex" output nwind.mdb "$table")" \
        "mdb-export" "$(measure_loop 50 mdb-export -T '%Y-%m-%d %H:%M:%S' nwind.mdb "$table")"
done
