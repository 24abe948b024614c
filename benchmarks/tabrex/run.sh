#!/usr/bin/env bash
# tabrex against its peers on a table of mixed types: export to csv against sqlite3 -csv, import
# of that csv against sqlite3's .import (without and with /txns) and keyed update over a full
# table (ODBC against psql's \copy: benchmarks/odbc). Best of three runs and peak memory of each
# side, at two table sizes, to show that memory stays flat.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${QUARTET_BIN:-$root/build/release/bin}
rows=${TABREX_BENCH_ROWS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
cd "$work"
. "$here/../common.sh"
rows=$(quick_size "$rows" 200)

schema="CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, amount REAL, born DATE, flag BOOLEAN, note TEXT);"
make_table() {  # make_table FILE ROWS
    rm -f "$1"
    {
        echo "$schema"
        echo "BEGIN;"
        echo "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $2 - 1)"
        echo "INSERT INTO t SELECT i, 'name ' || i || ' with, comma and \"quote\"', i * 1.25,"
        echo " printf('2026-01-%02d 10:%02d:00', i % 28 + 1, i % 60), i % 2,"
        echo " CASE WHEN i % 7 = 0 THEN NULL ELSE 'note ' || (i * 37 % 1000) END FROM n;"
        echo "COMMIT;"
    } | sqlite3 "$1"
}
fresh() { rm -f "$1"; sqlite3 "$1" "$schema"; }

heading
for size in $((rows / 10)) "$rows"; do
    make_table big.db "$size"
    sqlite3 -csv big.db "SELECT * FROM t" >plain.csv
    "$bin/tabrex" output big.db t >tabrex.csv
    row "export $size rows to csv" "$(measure -- "$bin/tabrex" output big.db t)" "sqlite3 -csv" \
        "$(measure -- sqlite3 -csv big.db "SELECT * FROM t")"
    row "import $size rows" \
        "$(measure -- bash -c "rm -f in.db; sqlite3 in.db '$schema'; '$bin/tabrex' input in.db tabrex.csv /table=t")" \
        "sqlite3 .import" \
        "$(measure -- bash -c "rm -f in.db; sqlite3 in.db '$schema'; sqlite3 in.db '.import --csv plain.csv t'")"
    row "import $size rows /txns" \
        "$(measure -- bash -c "rm -f in.db; sqlite3 in.db '$schema'; '$bin/tabrex' input in.db tabrex.csv /table=t /txns")" \
        "sqlite3 .import in BEGIN" \
        "$(measure -- bash -c "rm -f in.db; sqlite3 in.db '$schema'; sqlite3 in.db 'BEGIN' '.import --csv plain.csv t' 'COMMIT'")"
    cp big.db keyed.db
    row "import $size rows /update (all present)" \
        "$(measure -- "$bin/tabrex" input keyed.db tabrex.csv /table=t /update)" \
        "sqlite3 INSERT OR REPLACE" \
        "$(measure -- sqlite3 keyed.db "CREATE TEMP TABLE s AS SELECT * FROM t WHERE 0" \
            ".import --csv plain.csv s" "INSERT OR REPLACE INTO t SELECT * FROM s")"
done
