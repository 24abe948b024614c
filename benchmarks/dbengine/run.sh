#!/usr/bin/env bash
# Moving 200000 rows between an SQLite file and csv text: tabrex (through the database engine)
# against sqlite3's own csv mode, best of three runs each.
set -euo pipefail
bin=${QUARTET_BIN:-$(cd "$(dirname "$0")/../.." && pwd)/build/release/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
cd "$work"

rows=200000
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

best() {  # best wall time of three runs of the command, in seconds
    local best=""
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        "$@" > /dev/null
        end=$(date +%s.%N)
        best=$(echo "$end - $start" | bc | awk -v b="$best" '{ if (b == "" || $1 < b) print $1; else print b }')
    done
    echo "$best"
}
fresh() { rm -f "$1"; sqlite3 "$1" "$schema"; }

report() {
    printf '%-28s tabrex %6.3f s   sqlite3 %6.3f s   ratio %5.2f\n' "$1" "$2" "$3" \
        "$(echo "$2 / $3" | bc -l)"
}

out_tabrex=$(best "$bin/tabrex" output big.db t)
out_sqlite=$(best sqlite3 -csv big.db "SELECT * FROM t")
report "export $rows rows" "$out_tabrex" "$out_sqlite"

in_tabrex=$(best bash -c "rm -f in.db; sqlite3 in.db '$schema'; '$bin/tabrex' input in.db /input=tabrex.csv /table=t")
in_sqlite=$(best bash -c "rm -f in.db; sqlite3 in.db '$schema'; sqlite3 in.db '.mode csv' '.import plain.csv t'")
report "import $rows rows (insert)" "$in_tabrex" "$in_sqlite"

fresh keyed.db
"$bin/tabrex" input keyed.db /input=tabrex.csv /table=t
up_tabrex=$(best "$bin/tabrex" input keyed.db /input=tabrex.csv /table=t /update)
up_sqlite=$(best sqlite3 keyed.db ".mode csv" "CREATE TEMP TABLE s AS SELECT * FROM t WHERE 0" \
    ".import plain.csv s" "INSERT OR REPLACE INTO t SELECT * FROM s")
report "keyed update $rows rows" "$up_tabrex" "$up_sqlite"
