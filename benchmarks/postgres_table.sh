# Sourced by the benchmarks that move one table between PostgreSQL and text (odbc, postgres),
# after the test server is up ($PGHOST, $PGPORT): psql_ runs psql on it, make_table SIZE fills
# table t with SIZE rows of mixed types and writes psql's own csv of it to peer.csv, and
# $upsert is the peer's keyed update from a temporary table s.
psql_() { psql -X -q -v ON_ERROR_STOP=1 -h "$PGHOST" -p "$PGPORT" -U postgres -d postgres "$@"; }
export -f psql_
columns="id integer PRIMARY KEY, name text, amount double precision, born timestamp, flag boolean, note text"
upsert="INSERT INTO t SELECT * FROM s ON CONFLICT (id) DO UPDATE SET name = EXCLUDED.name,
    amount = EXCLUDED.amount, born = EXCLUDED.born, flag = EXCLUDED.flag, note = EXCLUDED.note"
make_table() {
    local size=$1
    psql_ -c "DROP TABLE IF EXISTS t" -c "CREATE TABLE t($columns)" -c "
        INSERT INTO t SELECT i, 'name ' || i || ' with, comma and \"quote\"', i * 1.25,
            timestamp '2026-01-01 10:00:00' + i * interval '1 minute', i % 2 = 1,
            CASE WHEN i % 7 = 0 THEN NULL ELSE 'note ' || (i * 37 % 1000) END
        FROM generate_series(0, $size - 1) i"
    psql_ -c "\\copy t TO 'peer.csv' WITH (FORMAT csv)"
}
