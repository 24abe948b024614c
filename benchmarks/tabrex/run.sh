#!/usr/bin/env bash
# tabrex export and import of 1,000,000 rows of mixed types beside their peers: sqlite3's csv
# mode and .import for an SQLite file, psql's \copy for PostgreSQL through ODBC. Each line gives
# the wall time and peak memory of both, and their ratio; peak memory must not grow with the
# rows (ROWS=100000 bash run.sh shows the smaller case).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${QUARTET_BIN:-$root/build/release/bin}
rows=${ROWS:-1000000}
work=$(mktemp -d)
export QUARTET_HOME="$work/home"
cd "$work"
pg_started=""
cleanup() {
    [ -n "$pg_started" ] && /usr/bin/python3 "$root/tests/support/odbc_env.py" stop "$work" >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

schema="CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, amount REAL, qty INTEGER,
    born DATETIME, flag BOOLEAN, note TEXT);"
{
    echo "$schema"
    echo "BEGIN;"
    echo "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $rows - 1)"
    echo "INSERT INTO t SELECT i, 'name ' || i || ' with, comma and \"quote\"', i * 1.25, i % 1000,"
    echo " printf('2026-01-%02d 10:%02d:%02d', i % 28 + 1, i % 60, i % 59), i % 2,"
    echo " CASE WHEN i % 3 = 0 THEN NULL ELSE 'n' || (i % 97) END FROM n;"
    echo "COMMIT;"
} | sqlite3 big.db

# measure NAME COMMAND...: sets NAME_s (seconds) and NAME_kb (peak resident kB).
measure() {
    local name=$1
    shift
    /usr/bin/time -f "%e %M" -o time.txt "$@" > /dev/null
    read -r "${name}_s" "${name}_kb" < time.txt
}
report() {  # label, tabrex name, peer name
    local t=$2 p=$3
    local ts=${t}_s tk=${t}_kb ps=${p}_s pk=${p}_kb
    printf '%-36s tabrex %7.2f s %7d kB   peer %7.2f s %7d kB   ratio %5.2f\n' "$1" \
        "${!ts}" "${!tk}" "${!ps}" "${!pk}" "$(echo "${!ts} / ${!ps}" | bc -l)"
}
fresh() { rm -f "$1"; sqlite3 "$1" "$schema"; }

measure out_tabrex "$bin/tabrex" output big.db t /o=tabrex.csv
measure out_sqlite sqlite3 -csv big.db "SELECT * FROM t"
report "export $rows rows to csv" out_tabrex out_sqlite
sqlite3 -csv big.db "SELECT * FROM t" > plain.csv

fresh in.db
measure in_tabrex "$bin/tabrex" input in.db tabrex.csv /table=t
fresh peer.db
measure in_sqlite sqlite3 peer.db ".import --csv plain.csv t"
report "import $rows rows" in_tabrex in_sqlite
fresh in.db
measure txn_tabrex "$bin/tabrex" input in.db tabrex.csv /table=t /txns
report "import $rows rows /txns" txn_tabrex in_sqlite
fresh peer.db
sqlite3 peer.db ".import --csv plain.csv t"
measure up_tabrex "$bin/tabrex" input in.db tabrex.csv /table=t /update
measure up_sqlite sqlite3 peer.db ".mode csv" "CREATE TEMP TABLE s AS SELECT * FROM t WHERE 0" \
    ".import plain.csv s" "INSERT OR REPLACE INTO t SELECT * FROM s"
report "import /update over $rows rows" up_tabrex up_sqlite

# PostgreSQL through ODBC against psql's \copy.
eval "$(/usr/bin/python3 "$root/tests/support/odbc_env.py" start "$work" | sed 's/^/export /')"
pg_started=1
pg="psql -X -q -h $PGHOST -p $PGPORT -U postgres -d postgres"
$pg -c "CREATE TABLE t(id integer PRIMARY KEY, name text, amount double precision, qty integer,
    born timestamp, flag boolean, note text); CREATE TABLE u (LIKE t INCLUDING ALL)"
$pg -c "\\copy t FROM 'plain.csv' WITH (FORMAT csv)"
measure pgout_tabrex "$bin/tabrex" output quartet_pg /table=t /o=pg.csv
measure pgout_psql $pg -c "\\copy t TO 'pgpeer.csv' WITH (FORMAT csv)"
report "ODBC export $rows rows" pgout_tabrex pgout_psql
measure pgin_tabrex "$bin/tabrex" input quartet_pg pg.csv /table=u /txns
$pg -c "TRUNCATE u"
measure pgin_psql $pg -c "\\copy u FROM 'pgpeer.csv' WITH (FORMAT csv)"
report "ODBC import $rows rows /txns" pgin_tabrex pgin_psql
