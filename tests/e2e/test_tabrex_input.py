"""tabrex input: rows of text stored in a table by insert, keyed update and synchronisation."""
import csv
import signal
import sqlite3
import subprocess
import time

import pytest

from conftest import BIN, sqlite_rows


def make_db(path, schema, rows=()):
    con = sqlite3.connect(path)
    con.executescript(schema)
    for sql in rows:
        con.execute(sql)
    con.commit()
    con.close()
    return path


def rows(path, sql):
    return sqlite_rows(path, sql, texts=str)


GROUPS = """CREATE TABLE groups (id INTEGER PRIMARY KEY, name TEXT, city TEXT, active BOOLEAN,
                                 stamp DATETIME);"""


@pytest.fixture
def db(tmp_path):
    return make_db(tmp_path / "example.db", GROUPS, [
        "INSERT INTO groups VALUES (1, 'Alpha', 'Oslo', 1, '2000-01-01 00:00:00')",
        "INSERT INTO groups VALUES (2, 'Beta', 'Rome', 0, '2000-01-01 00:00:00')",
    ])


def write(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    return path


def test_insert_csv(run, db, tmp_path):
    src = write(tmp_path, "in.csv", b'id,name,city\r\n3,"Gam""ma",\r\n\r\n4,"",Paris\r\n')
    result = run("tabrex", "input", db.name, "/table=groups", src.name)
    assert (result.returncode, result.stdout) == (0, b"")
    assert rows(db, "select id, name, city from groups where id > 2 order by id") == [
        (3, 'Gam"ma', None), (4, "", "Paris")]


OTHER_WRITERS = {
    # Python's default dialect: quotes only where needed, CRLF, line ends raw inside quotes.
    "python": ({}, "utf-8", []),
    # A spreadsheet's export: semicolons, every value quoted, CRLF, a byte-order mark.
    "spreadsheet": ({"delimiter": ";", "quoting": csv.QUOTE_ALL}, "utf-8-sig", ["/coldelim=\\;"]),
}


@pytest.mark.parametrize("writer", OTHER_WRITERS)
def test_files_other_programs_write(run, tmp_path, writer):
    dialect, encoding, options = OTHER_WRITERS[writer]
    db = make_db(tmp_path / "w.db", "CREATE TABLE w (id INTEGER PRIMARY KEY, a TEXT, b TEXT);")
    data = [["id", "a", "b"], ["1", 'say "hi"', "two\nlines"], ["2", "cr\r\nlf;and,comma", "caf\xe9"],
            ["3", '"', "\r"], ["4", "", "end\n"]]
    path = tmp_path / "in.csv"
    with open(path, "w", newline="", encoding=encoding) as out:
        csv.writer(out, **dialect).writerows(data)
    with open(path, newline="", encoding="utf-8-sig") as back:
        seen = list(csv.reader(back, **dialect))[1:]
    result = run("tabrex", "input", db.name, "/table=w", *options, path.name)
    assert (result.returncode, result.stdout) == (0, b"")
    # Python reads an empty field as "" where tabrex stores no value.
    con = sqlite3.connect(db)
    stored = con.execute("SELECT id, a, b FROM w ORDER BY id").fetchall()
    con.close()
    assert [[str(i), a or "", b or ""] for i, a, b in stored] == seen


@pytest.mark.parametrize("data", [b"id,name\r\n", b"id,name\r\n\r\n\r\n", b"id,name"])
def test_names_row_alone_imports_nothing(run, db, tmp_path, data):
    src = write(tmp_path, "in.csv", data)
    result = run("tabrex", "input", db.name, "/table=groups", src.name)
    assert (result.returncode, result.stdout) == (0, b"")
    assert rows(db, "select count(*) from groups") == [(2,)]


def test_update_by_primary_key_keeps_missing_fields(run, db, tmp_path):
    src = write(tmp_path, "in.csv", b"id,name\r\n2,Bravo\r\n5,Echo\r\n")
    assert run("tabrex", "input", db.name, "/table=groups", "/update", src.name).returncode == 0
    assert rows(db, "select id, name, city from groups order by id") == [
        (1, "Alpha", "Oslo"), (2, "Bravo", "Rome"), (5, "Echo", None)]


def test_update_with_given_keys_and_quoted_text_key(run, db, tmp_path):
    make_db(db, "INSERT INTO groups VALUES (3, 'O''Neil', 'Cork', 1, NULL)")
    src = write(tmp_path, "in.csv", b"name,city\r\nO'Neil,Dublin\r\nAlpha,Bergen\r\n")
    assert run("tabrex", "input", db.name, "/table=groups", "/update=name;nosuch", src.name).returncode == 24
    assert run("tabrex", "input", db.name, "/table=groups", "/update=name", src.name).returncode == 0
    assert rows(db, "select id, name, city from groups order by id") == [
        (1, "Alpha", "Bergen"), (2, "Beta", "Rome"), (3, "O'Neil", "Dublin")]


def test_synchronize_deletes_rows_the_file_lacks(run, db, tmp_path):
    make_db(db, "INSERT INTO groups VALUES (3, 'Gamma', 'Kiel', 1, NULL)")
    src = write(tmp_path, "in.csv", b"id,name\r\n2,Bravo\r\n7,Golf\r\n")
    result = run("tabrex", "input", db.name, "/table=groups", "/synchronize", "/timestamp=stamp", src.name)
    assert (result.returncode, result.stdout) == (0, b"")
    got = rows(db, "select id, name, stamp from groups order by id")
    assert [(i, n) for i, n, _ in got] == [(2, "Bravo"), (7, "Golf")]
    assert got[0][2] == got[1][2] and got[0][2] > "2026"


def test_boolean_words(run, db, tmp_path):
    src = write(tmp_path, "in.csv", b"id,active\r\n10,True\r\n11,true\r\n12,-1\r\n13,0\r\n")
    result = run("tabrex", "input", db.name, "/table=groups", "/ignore", src.name)
    # Only the words that start with T or F are truth values; "true" is not stored as false.
    assert result.stderr.startswith(b"ERROR #23: Input Line 3, recordset 'groups'\n"
                                    b"ERROR #32: Input field 'active' cannot set value to 'true'.\n")
    assert rows(db, "select id, active from groups where id >= 10 order by id") == [
        (10, 1), (11, None), (12, 1), (13, 0)]


@pytest.mark.parametrize("field", ["small", "big"])
def test_numbers_that_are_not_numbers_are_refused(run, tmp_path, field):
    schema = "CREATE TABLE n (id INTEGER PRIMARY KEY, small SMALLINT, big INTEGER);"
    db = make_db(tmp_path / "n.db", schema)
    bad = [b"x", b"12abc", b"1.5", b"99999999999"]
    src = write(tmp_path, "in.csv", b"id,%s\r\n1,-12\r\n2, 42 \r\n3,T\r\n4,F\r\n" % field.encode()
                + b"".join(b"%d,%s\r\n" % (5 + i, value) for i, value in enumerate(bad)))
    refused = [b"ERROR #32: Input field '%s' cannot set value to '%s'." % (field.encode(), value)
               for value in bad]
    stored = [(1, -12), (2, 42), (3, 1), (4, 0)]

    result = run("tabrex", "input", db.name, "/table=n", src.name)
    assert result.returncode == 200
    assert result.stderr.split(b"\n")[:2] == [b"ERROR #23: Input Line 6, recordset 'n'", refused[0]]
    assert rows(db, f"select id, {field} from n order by id") == stored

    make_db(db, "DELETE FROM n")
    result = run("tabrex", "input", db.name, "/table=n", "/ignore", src.name)
    lines = result.stderr.split(b"\n")
    assert result.returncode == 0
    assert [line for line in lines if line.startswith(b"ERROR #23")] == [
        b"ERROR #23: Input Line %d, recordset 'n'" % number for number in range(6, 10)]
    assert [line for line in lines if line.startswith(b"ERROR #32")] == refused
    assert rows(db, f"select id, {field} from n order by id") == stored + [
        (5 + i, None) for i in range(len(bad))]


def test_short_row(run, db, tmp_path):
    src = write(tmp_path, "in.csv", b"id,name,city\r\n3,Gamma,Kiel\r\n\r\n4,Delta\r\n5,Echo,Ulm\r\n")
    result = run("tabrex", "input", db.name, "/table=groups", src.name)
    assert result.returncode == 22
    # Line numbers count every line of the file, the empty one too.
    assert result.stderr == (b"ERROR #23: Input Line 4, recordset 'groups'\n"
                             b"ERROR #22: Input column count was 2, expected 3.\n")
    assert rows(db, "select id from groups order by id") == [(1,), (2,), (3,)]

    make_db(db, "DELETE FROM groups WHERE id > 2")
    result = run("tabrex", "input", db.name, "/table=groups", "/ignore", src.name)
    assert (result.returncode, result.stdout) == (0, b"")
    assert rows(db, "select id, name, city from groups where id > 2 order by id") == [
        (3, "Gamma", "Kiel"), (4, "Delta", None), (5, "Echo", "Ulm")]

    # An edited record keeps the fields the short row lacks.
    src = write(tmp_path, "upd.csv", b"id,name,city\r\n3,Dora\r\n")
    assert run("tabrex", "input", db.name, "/table=groups", "/update", "/ignore", src.name).returncode == 0
    assert rows(db, "select name, city from groups where id = 3") == [("Dora", "Kiel")]
    src = write(tmp_path, "upd2.csv", b"id,city,name\r\n1,Bergen\r\n")
    assert run("tabrex", "input", db.name, "/table=groups", "/update", "/ignore", src.name).returncode == 0
    assert rows(db, "select name, city from groups where id = 1") == [("Alpha", "Bergen")]


def test_bad_value_is_reported_with_its_line(run, tmp_path):
    db = make_db(tmp_path / "typed.db", "CREATE TABLE t (n INTEGER NOT NULL, d DATETIME);")
    src = write(tmp_path, "in.csv", b"n,d\r\n1,2026-01-02\r\n2,someday\r\n3,2026-01-03\r\n")
    result = run("tabrex", "input", db.name, "/table=t", src.name)
    assert result.returncode == 200
    lines = result.stderr.split(b"\n")
    assert lines[0] == b"ERROR #23: Input Line 3, recordset 't'"
    assert lines[1] == b"ERROR #32: Input field 'd' cannot set value to 'someday'."
    assert lines[2].startswith(b"ERROR #200: DAO#")
    assert rows(db, "select n from t") == [(1,)]

    result = run("tabrex", "input", db.name, "/table=t", "/ignore", src.name)
    assert result.returncode == 0
    assert result.stderr.startswith(b"ERROR #23: Input Line 3, recordset 't'\nERROR #32:")
    assert rows(db, "select n, d from t order by n") == [
        (1, "2026-01-02"), (1, "2026-01-02"), (2, None), (3, "2026-01-03")]


@pytest.mark.parametrize("txns", ["/txns", "/txns=table"])
def test_failing_import_in_a_transaction_changes_nothing(run, db, tmp_path, txns):
    src = write(tmp_path, "in.csv", b"id,name\r\n3,Gamma\r\n1,Duplicate\r\n")
    result = run("tabrex", "input", db.name, "/table=groups", txns, src.name)
    assert result.returncode == 200
    assert result.stderr.startswith(b"ERROR #23: Input Line 3, recordset 'groups'\n")
    assert rows(db, "select id from groups order by id") == [(1,), (2,)]


def test_without_transaction_stored_rows_stay(run, db, tmp_path):
    src = write(tmp_path, "in.csv", b"id,name\r\n3,Gamma\r\n1,Duplicate\r\n4,Delta\r\n")
    assert run("tabrex", "input", db.name, "/table=groups", src.name).returncode == 200
    assert rows(db, "select id from groups order by id") == [(1,), (2,), (3,)]


def test_killed_import_in_a_transaction_leaves_the_table(db, tmp_path, home):
    # Standard input that never ends keeps the import in its transaction until the kill.
    proc = subprocess.Popen([str(BIN / "tabrex"), "input", str(db), "/table=groups", "/txns"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            env={"QUARTET_HOME": str(home), "PATH": "/usr/bin:/bin"})
    proc.stdin.write(b"id,name\r\n" + b"".join(b"%d,n%d\r\n" % (i, i) for i in range(3, 5003)))
    proc.stdin.flush()
    time.sleep(0.5)
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    assert rows(db, "select count(*) from groups") == [(2,)]


def test_fixed_width_round_trip(run, db, tmp_path):
    out = tmp_path / "fixed.txt"
    spec = "/fixed=ID:5-0,NAME:8,CITY:6"
    assert run("tabrex", "output", db.name, "/q=select id, name, city from groups", spec,
               out.name).returncode == 0
    assert out.read_bytes() == b"00001Alpha   Oslo  \r\n00002Beta    Rome  \r\n"
    copy = make_db(tmp_path / "copy.db", GROUPS)
    # All columns named: the first line is a header and not imported.
    data = b"ID   NAME    CITY  \r\n" + out.read_bytes().replace(b"00001", b"00042")
    src = write(tmp_path, "in.txt", data)
    assert run("tabrex", "input", copy.name, "/table=groups", spec, src.name).returncode == 0
    assert rows(copy, "select id, name, city from groups order by id") == [
        (2, "Beta", "Rome"), (42, "Alpha", "Oslo")]


def test_fixed_width_short_line(run, db, tmp_path):
    src = write(tmp_path, "in.txt", b"00003Gamma   Kiel  \r\n00004Delta\r\n")
    result = run("tabrex", "input", db.name, "/table=groups", "/fixed=5-0,8,6", src.name)
    assert result.returncode == 34
    assert result.stderr == (b"ERROR #23: Input Line 2, recordset 'groups'\n"
                             b"ERROR #34: Input row is too small, must be 19 characters\n")
    make_db(db, "DELETE FROM groups WHERE id > 2")
    assert run("tabrex", "input", db.name, "/table=groups", "/fixed=5-0,8,6", "/ignore",
               src.name).returncode == 0
    assert rows(db, "select id, name, city from groups where id > 2 order by id") == [
        (3, "Gamma", "Kiel"), (4, "Delta", None)]


@pytest.mark.parametrize("args, data, number, message", [
    (["/table=groups", "missing.csv"], None, 28,
     b"ERROR #28: Input file 'missing.csv' cannot be found/opened\n"),
    (["/table=groups", "in.csv"], b" \r\n\t\r\n", 30, b"ERROR #30: Input file 'in.csv' is empty\n"),
    (["in.csv"], b"id\r\n1\r\n", 29, b"ERROR #29: Input table is not specified, unable to import "
                                   b"file.\n"),
    (["/table=nowhere", "/update", "in.csv"], b"id\r\n1\r\n", 201,
     b"ERROR #201: Table nowhere not defined in databse.\n"),
    (["/table=groups", "in.csv"], b"id,colour\r\n1,red\r\n", 24,
     b"ERROR #24: Input field 'colour' cannot be found in recordset 'groups'.\n"),
    (["/table=nokey", "/update", "in.csv"], b"a\r\n1\r\n", 21,
     b"ERROR #21: Input table 'nokey' has no primary key to update.\n"),
    (["/table=groups", "/update", "in.csv"], b"name\r\nx\r\n", 26,
     b"ERROR #26: Input field 'id' required to update recordset 'groups'.\n"),
    (["/table=groups", "/fixed=4,A:3", "in.csv"], b"x\r\n", 18,
     b"ERROR #18: Fixed format parse error at 'A:3'\n"),
])
def test_errors(run, db, tmp_path, args, data, number, message):
    make_db(db, "CREATE TABLE nokey (a INTEGER);")
    if data is not None:
        write(tmp_path, "in.csv", data)
    result = run("tabrex", "input", db.name, *args)
    assert result.returncode == number % 256
    assert result.stderr == message
    assert rows(db, "select count(*) from groups") == [(2,)]


CREATED = (b"id,name,score,born,big,word,none\r\n"
           b"1,Ada,1.5,2026-01-02,1,1,\r\n"
           b'2,"Bob, jr",2,2026-01-03 10:00:00,99999999999,x,\r\n')


def test_create_makes_the_file_and_the_table_from_the_names_row(run, tmp_path):
    write(tmp_path, "in.csv", CREATED)
    result = run("tabrex", "input", "new.db", "in.csv", "/table=people")
    assert result.returncode == 200 and not (tmp_path / "new.db").exists()

    assert run("tabrex", "input", "new.db", "in.csv", "/table=people", "/create").returncode == 0
    con = sqlite3.connect(tmp_path / "new.db")
    columns = [(name, kind) for _, name, kind, *_ in con.execute("PRAGMA table_info(people)")]
    con.close()
    assert columns == [("id", "INTEGER"), ("name", "TEXT"), ("score", "DOUBLE PRECISION"),
                       ("born", "TIMESTAMP"), ("big", "BIGINT"), ("word", "TEXT"),
                       ("none", "TEXT")]
    stored = [(1, "Ada", 1.5, "2026-01-02", 1, "1", None),
              (2, "Bob, jr", 2.0, "2026-01-03 10:00:00", 99999999999, "x", None)]
    assert rows(tmp_path / "new.db", "select * from people order by id") == stored

    # An existing table takes the rows as it would without the option.
    assert run("tabrex", "input", "new.db", "in.csv", "/table=people", "/create").returncode == 0
    assert rows(tmp_path / "new.db", "select * from people order by id, rowid") == [
        stored[0], stored[0], stored[1], stored[1]]


def test_create_needs_a_names_row(run, tmp_path):
    make_db(tmp_path / "w.db", "CREATE TABLE other (a TEXT);")
    write(tmp_path, "in.csv", CREATED)
    result = run("tabrex", "input", "w.db", "in.csv", "/table=t", "/create", "/nonames")
    assert (result.returncode, result.stderr) == (
        45, b"ERROR #45: Input table 't' can only be created from a names row.\n")
    assert rows(tmp_path / "w.db", "select name from sqlite_master") == [("other",)]
