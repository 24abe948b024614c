#!/usr/bin/env bash
# Moving 200000 rows between an SQLite file and csv text: tabrex (through the database engine)
# against sqlite3's own csv mode, best of three runs each, with the peak memory of each side.
set -euo pipefail
bin=${QUARTET_BIN:-$(cd "$(dirname "$0")/../.." && pwd)/build/release/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
. "$(cd "$(dirname "$0")" && pwd)/../common.sh"
cd "$work"

rows=$(quick_size 200000 200)
schema="CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, amount REAL, born DATE, flag BOOLEAN);"
{
    echo "$schema"
    echo "BEGIN;"
    echo "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $rows - 1)"
    echo "INSERT INTO t SELECT i, 'name ' || i || ' with, comma', i * 1.25,"
    echo " printf('2026-01-%02d 10:%02d:00', i % 28 + 1, i % 60), i % 2 FROM n;"
    echo "COMMIT;"
} | sqlite3 big.db
sqlite3 -csv big.db "SELECT * FROM t" > plain.csv
"$bin/tabrex" output big.db t > tabrex.csv

fresh() { rm -f "$1"; sqlite3 "$1" "$schema"; }

heading
row "export $rows rows" "$(measure -- "$bin/tabrex" output big.db t)" "sqlite3 -csv" \
    "$(measure -- sqlite3 -csv big.db "SELECT * FROM t")"
row "import $rows rows (insert)" \
    "$(measure -- bash -c "rm -f in.db; sqlite3 in.db '$schema'; '$bin/tabrex' input in.db /input=tabrex.csv /table=t")" \
    "sqlite3 .import" \
    "$(measure -- bash -c "rm -f in.db; sqlite3 in.db '$schema'; sqlite3 in.db '.mode csv' '.import plain.csv t'")"

fresh keyed.db
"$bin/tabrex" input keyed.db /input=tabrex.csv /table=t
row "keyed update $rows rows" \
    "$(measure -- "$bin/tabrex" input keyed.db /input=tabrex.csv /table=t /update)" \
    "sqlite3 INSERT OR REPLACE" \
    "$(measure -- sqlite3 keyed.db ".mode csv" "CREATE TEMP TABLE s AS SELECT * FROM t WHERE 0" \
        ".import plain.csv s" "INSERT OR REPLACE INTO t SELECT * FROM s")"
row "keyed update $rows rows" \
    "$(measure -- "$bin/tabrex" input keyed.db /input=tabrex.csv /table=t /update)" \
    "sqlite3 temp table + ON CONFLICT" \
    "$(measure -- sqlite3 keyed.db ".mode csv" "CREATE TEMP TABLE s AS SELECT * FROM t WHERE 0" \
        ".import plain.csv s" "INSERT INTO t SELECT * FROM s WHERE true ON CONFLICT(id) DO UPDATE
            SET name = excluded.name, amount = excluded.amount, born = excluded.born,
            flag = excluded.flag")"
