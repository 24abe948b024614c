"""Every table of a SQLite database exported as one CAT file and read back into an empty SQLite
database and into PostgreSQL through ODBC, in every body format."""
import sqlite3
import sys
from pathlib import Path

import pytest
from conftest import sqlite_rows

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from odbc_env import postgres_dsn, write_odbc_ini  # noqa: E402

KINDS = """CREATE TABLE {name} (id INTEGER PRIMARY KEY, small SMALLINT, big BIGINT,
    ratio REAL, amount DOUBLE, price DECIMAL(12,4), flag BOOLEAN, at DATETIME, day DATE,
    label VARCHAR(40), body TEXT)"""
KINDS_PG = """CREATE TABLE {name} (id integer PRIMARY KEY, small smallint, big bigint,
    ratio real, amount double precision, price numeric(12,4), flag boolean, at timestamp,
    day date, label varchar(40), body text)"""
NOTES = "CREATE TABLE {name} (id integer PRIMARY KEY, note text)"

# Values every format carries (numbers that PostgreSQL's types hold exactly as written).
KIND_ROWS = [
    (1, 7, 9007199254740993, 1.5, -2.25e10, 12.5, 1, "2026-12-22 10:30:00", "2026-01-02",
     'say "hi", ok', "caf\xe9 \t tab|pipe\\slash"),
    (2, -32768, -1, 0.25, 1e-30, -0.0001, 0, "1999-12-31 23:59:59", "1900-03-01",
     "O'Neil", "semi;colon"),
    (3, None, None, None, None, None, None, None, None, None, None),
]
# Texts that look like the container's own lines.
NOTE_ROWS = [(1, "INPUT"), (2, "--"), (3, "MULTIDELIM=;"), (4, "linecount=3"), (5, None),
             (6, "QUERY=kinds")]
EMPTY_TEXT = [(7, "")]  # csv tells an empty text from no value
LINE_ENDS = [(8, "two\r\nlines\rand\n")]  # escaped text carries line ends

FIXED = ["/fixed=id:6,small:7,big:20,ratio:25,amount:25,price:12,flag:3,at:19,day:10,"
         "label:40,body:40", "/nopadchar", "/names"]

# options, the tables exported, note rows beyond NOTE_ROWS, a character the rows cannot hold
FORMATS = {
    "csv": ([], "kinds;notes;vacant", EMPTY_TEXT, None),
    "tabbed": (["/format=tabbed"], "kinds;notes;vacant", EMPTY_TEXT, None),
    "escaped": (["/format=escaped"], "kinds;notes;vacant", LINE_ENDS, None),
    "pipe": (["/format=pipe", "/m=\\n--next"], "kinds;notes;vacant", LINE_ENDS, None),
    "carriage returns": (["/rowdelim=\\r"], "kinds;notes", EMPTY_TEXT, None),
    "semicolons": (["/rowdelim=\\;", "/coldelim=\\t"], "kinds;notes", [], ";"),
    # One column list for every table, so tables of one shape.
    "fixed": (FIXED, "kinds;more", [], None),
}


def rows_for(fmt):
    _, _, extra, banned = FORMATS[fmt]

    def held(rows):
        return [tuple(v.replace(banned, ",") if banned and isinstance(v, str) else v
                      for v in row) for row in rows]

    kinds = held(KIND_ROWS)
    more = [(row[0] + 100,) + row[1:] for row in kinds]
    return {"kinds": kinds, "more": more, "notes": held(NOTE_ROWS + extra), "vacant": []}


def schema(kinds, notes):
    return [kinds.format(name="kinds"), kinds.format(name="more"), notes.format(name="notes"),
            notes.format(name="vacant")]


def sqlite_db(path, data=None):
    con = sqlite3.connect(path)
    con.text_factory = bytes
    for sql in schema(KINDS, NOTES):
        con.execute(sql)
    for name, rows in (data or {}).items():
        for row in rows:
            con.execute(f"INSERT INTO {name} VALUES ({','.join('?' * len(row))})",
                        [v.encode("latin-1") if isinstance(v, str) else v for v in row])
    con.commit()
    con.close()
    return path


def table_rows(path, name):
    return sqlite_rows(path, f"SELECT * FROM {name} ORDER BY id")


def export(run, tmp_path, fmt):
    options, tables, _, _ = FORMATS[fmt]
    db = sqlite_db(tmp_path / "src.db", rows_for(fmt))
    result = run("tabrex", "output", db.name, *options, tables, "/o=all.cat")
    assert (result.returncode, result.stdout) == (0, b"")
    return db, tables.split(";")


@pytest.mark.parametrize("fmt", FORMATS)
def test_sqlite_to_sqlite(run, tmp_path, fmt):
    src, tables = export(run, tmp_path, fmt)
    dst = sqlite_db(tmp_path / "dst.db")
    result = run("tabrex", "input", dst.name, "all.cat")
    assert (result.returncode, result.stdout) == (0, b"")
    for name in tables:
        assert table_rows(dst, name) == table_rows(src, name), name
    assert len(table_rows(dst, tables[1])) >= 3


def pg_literal(value, boolean):
    if value is None:
        return b"NULL"
    if boolean:
        return b"TRUE" if value else b"FALSE"
    if isinstance(value, str):
        return b"'" + value.encode("latin-1").replace(b"'", b"''") + b"'"
    return repr(value).encode()


@pytest.mark.parametrize("fmt", FORMATS)
def test_sqlite_to_postgres(run, postgres, tmp_path, fmt):
    # The same rows written straight into reference tables tell what the import must give.
    names = ["kinds", "more", "notes", "vacant"]
    statements = [f"DROP TABLE IF EXISTS {n}, ref_{n};".encode() for n in names]
    statements += [sql.encode() + b";" for sql in schema(KINDS_PG, NOTES)]
    statements += [sql.replace("TABLE ", "TABLE ref_").encode() + b";"
                   for sql in schema(KINDS_PG, NOTES)]
    for name, rows in rows_for(fmt).items():
        for row in rows:
            values = b",".join(pg_literal(v, name in ("kinds", "more") and i == 6)
                               for i, v in enumerate(row))
            statements.append(b"INSERT INTO ref_%s VALUES (%s);" % (name.encode(), values))
    postgres.psql(b"\n".join(statements))

    _, tables = export(run, tmp_path, fmt)
    # 8-bit text both ways: the driver would speak UTF-8 to the server.
    dsn = dict(postgres_dsn(postgres), ConnSettings="SET client_encoding TO 'SQL_ASCII'")
    env = write_odbc_ini(tmp_path / "odbc", {"pgdsn": dsn})
    result = run("tabrex", "input", "pgdsn", "all.cat", env=env)
    assert (result.returncode, result.stdout) == (0, b"")
    for name in tables:
        imported = postgres.psql(f"SELECT * FROM {name} ORDER BY id".encode())
        assert imported == postgres.psql(f"SELECT * FROM ref_{name} ORDER BY id".encode()), name
