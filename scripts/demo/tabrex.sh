#!/usr/bin/env bash
# tabrex on an SQLite file made for the demo: statements, export and import, help and errors.
set -euo pipefail
tabrex="$QUARTET_BIN/tabrex"
cd "$DEMO_DIR"
sqlite3 example.db "CREATE TABLE groups(id INTEGER PRIMARY KEY, name TEXT, members INTEGER)"

show() {
    echo "\$ tabrex $*"
    "$tabrex" "$@" || echo "(exit code $?)"
}

show sql example.db "insert into groups values (1, 'Admins', 3)"
show sql example.db "insert into groups values (2, 'O''Neil \"Ops\"', 12)"
show sql example.db "insert into groups (id, name) values (3, 'Empty')"
show output example.db groups
show output example.db "/query=select name, members from groups where members > 5" /format=pipe
show output example.db groups groups.csv
show sql example.db "delete * from groups"
show input example.db groups.csv /table=groups /txns
show output example.db groups /format=tabbed /nonames
show sql example.db "delete from nowhere"
show sql missing.db "select 1"
show /version
