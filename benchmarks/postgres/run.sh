#!/usr/bin/env bash
# tabrex straight to PostgreSQL through a libpq URI against psql's \copy on one server on
# loopback: export, import (without and with /txns) and keyed /update over a full table against
# \copy into a temporary table plus one INSERT ... ON CONFLICT. Best of three runs and peak
# memory of each side, at two table sizes, to show that memory stays flat.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${QUARTET_BIN:-$root/build/release/bin}
rows=${PG_BENCH_ROWS:-1000000}
work=$(mktemp -d)
export QUARTET_HOME="$work/home"
cd "$work"
. "$here/../common.sh"
rows=$(quick_size "$rows" 200)

eval "$(/usr/bin/python3 "$root/tests/support/odbc_env.py" start "$work" | sed 's/^/export /')"
trap '/usr/bin/python3 "$root/tests/support/odbc_env.py" stop "$work"; rm -rf "$work"' EXIT
uri="postgresql://postgres@127.0.0.1:$PGPORT/postgres"
psql_() { psql -X -q -v ON_ERROR_STOP=1 -h "$PGHOST" -p "$PGPORT" -U postgres -d postgres "$@"; }
export -f psql_
columns="id integer PRIMARY KEY, name text, amount double precision, born timestamp, flag boolean, note text"
upsert="INSERT INTO t SELECT * FROM s ON CONFLICT (id) DO UPDATE SET name = EXCLUDED.name,
    amount = EXCLUDED.amount, born = EXCLUDED.born, flag = EXCLUDED.flag, note = EXCLUDED.note"

heading
for size in $((rows / 10)) "$rows"; do
    psql_ -c "DROP TABLE IF EXISTS t" -c "CREATE TABLE t($columns)" -c "
        INSERT INTO t SELECT i, 'name ' || i || ' with, comma and \"quote\"', i * 1.25,
            timestamp '2026-01-01 10:00:00' + i * interval '1 minute', i % 2 = 1,
            CASE WHEN i % 7 = 0 THEN NULL ELSE 'note ' || (i * 37 % 1000) END
        FROM generate_series(0, $size - 1) i"
    psql_ -c "\\copy t TO 'peer.csv' WITH (FORMAT csv)"
    "$bin/tabrex" output "$uri" t >ours.csv
    row "URI export $size rows" "$(measure -- "$bin/tabrex" output "$uri" t)" \
        "psql \\copy TO" "$(measure -- bash -c "psql_ -c '\\copy t TO STDOUT WITH (FORMAT csv)'")"
    for txns in "" /txns; do
        row "URI import $size rows $txns" \
            "$(measure -- bash -c "psql_ -c 'TRUNCATE t' && '$bin/tabrex' input '$uri' ours.csv /table=t $txns")" \
            "psql \\copy FROM" \
            "$(measure -- bash -c "psql_ -c 'TRUNCATE t' -c \"\\\\copy t FROM 'peer.csv' WITH (FORMAT csv)\"")"
    done
    row "URI /update $size rows (all present)" \
        "$(measure -- "$bin/tabrex" input "$uri" ours.csv /table=t /update)" \
        "\\copy + INSERT ON CONFLICT" \
        "$(measure -- bash -c "psql_ -c 'CREATE TEMP TABLE s (LIKE t)' -c \"\\\\copy s FROM 'peer.csv' WITH (FORMAT csv)\" -c \"$upsert\"")"
done
