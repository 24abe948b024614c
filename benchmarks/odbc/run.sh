#!/usr/bin/env bash
# tabrex through ODBC against psql's \copy on one PostgreSQL server on loopback: export, import
# (without and with /txns) and keyed /update over a full table against \copy into a temporary
# table plus one INSERT ... ON CONFLICT. Best of three runs and peak memory of each side, at two
# table sizes, to show that memory stays flat.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${QUARTET_BIN:-$root/build/release/bin}
rows=${ODBC_BENCH_ROWS:-1000000}
keyed_rows=${ODBC_BENCH_KEYED_ROWS:-100000}
work=$(mktemp -d)
export QUARTET_HOME="$work/home"
cd "$work"
. "$here/../common.sh"
rows=$(quick_size "$rows" 200)
keyed_rows=$(quick_size "$keyed_rows" 200)

eval "$(/usr/bin/python3 "$root/tests/support/odbc_env.py" start "$work" | sed 's/^/export /')"
trap '/usr/bin/python3 "$root/tests/support/odbc_env.py" stop "$work"; rm -rf "$work"' EXIT
# Without a cursor the PostgreSQL driver reads a whole result into memory before the first row.
sed -i 's/^\[quartet_pg\]$/[quartet_pg]\nUseDeclareFetch=1\nFetch=1000/' "$ODBCINI"
. "$root/benchmarks/postgres_table.sh"

heading
for size in $((rows / 10)) "$rows"; do
    make_table "$size"
    "$bin/tabrex" output quartet_pg t >ours.csv
    row "ODBC export $size rows" "$(measure -- "$bin/tabrex" output quartet_pg t)" \
        "psql \\copy TO" "$(measure -- bash -c "psql_ -c '\\copy t TO STDOUT WITH (FORMAT csv)'")"
    for txns in "" /txns; do
        row "ODBC import $size rows $txns" \
            "$(measure -- bash -c "psql_ -c 'TRUNCATE t' && '$bin/tabrex' input quartet_pg ours.csv /table=t $txns")" \
            "psql \\copy FROM" \
            "$(measure -- bash -c "psql_ -c 'TRUNCATE t' -c \"\\\\copy t FROM 'peer.csv' WITH (FORMAT csv)\"")"
    done
    if [ "$size" -le "$keyed_rows" ]; then
        row "ODBC /update $size rows (all present)" \
            "$(measure -- "$bin/tabrex" input quartet_pg ours.csv /table=t /update)" \
            "\\copy + INSERT ON CONFLICT" \
            "$(measure -- bash -c "psql_ -c 'CREATE TEMP TABLE s (LIKE t)' -c \"\\\\copy s FROM 'peer.csv' WITH (FORMAT csv)\" -c \"$upsert\"")"
    fi
done
