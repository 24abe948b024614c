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

# Export and import: formats, keyed updates, synchronisation, fixed width.
show output example.db groups /fixed=ID:5-0,NAME:24,MEMBERS:4- /names
show output example.db groups /fixed=ID:5-0,NAME:24,MEMBERS:4- /names groups.txt
show sql example.db "delete * from groups"
show input example.db groups.txt /table=groups /fixed=ID:5-0,NAME:24,MEMBERS:4-
printf 'id,members\r\n1,4\r\n4,1\r\n' > changes.csv
show input example.db changes.csv /table=groups /update
show output example.db groups
printf 'id,name\r\n2,Ops\r\n' > only.csv
sqlite3 example.db "ALTER TABLE groups ADD COLUMN stamp DATETIME"
show input example.db only.csv /table=groups /synchronize /timestamp=stamp
show output example.db "/q=select id, name from groups"
printf 'id,name\r\n5,Five\r\n6\r\n' > short.csv
show input example.db short.csv /table=groups /txns=table
show input example.db missing.csv /table=groups

# A CAT file: two queries in one file, read back into a fresh copy of the table.
show output example.db "/q=select * from groups where id < 3;select * from groups where id >= 3" \
    /rename=first\;second /o=both.cat
cat both.cat
sqlite3 copy.db "CREATE TABLE first(id INTEGER PRIMARY KEY, name TEXT, members INTEGER, stamp DATETIME);
                 CREATE TABLE second(id INTEGER PRIMARY KEY, name TEXT, members INTEGER, stamp DATETIME)"
show input copy.db both.cat
show output copy.db "/q=select id, name from first;select id, name from second" /m=--
