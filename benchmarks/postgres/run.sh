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
. "$root/benchmarks/postgres_table.sh"

heading
for size in $((rows / 10)) "$rows"; do
    make_table "$size"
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
