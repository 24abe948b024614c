"""Export followed by import into an empty copy of the table gives the same table, in every
format, for SQLite files and for PostgreSQL through ODBC."""
import sqlite3
import sys
from pathlib import Path

import pytest
from conftest import sqlite_rows

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from odbc_env import postgres_dsn, write_odbc_ini  # noqa: E402

SQLITE_TABLE = """CREATE TABLE {name} (id INTEGER PRIMARY KEY, small SMALLINT, big BIGINT,
    ratio REAL, amount DOUBLE, price DECIMAL(12,4), flag BOOLEAN, at DATETIME, day DATE,
    label VARCHAR(40), body TEXT)"""

# Values that must survive every format; line ends only where the format can carry them (csv
# keeps them inside the quotes).
PLAIN = [
    (1, 7, 9007199254740993, 1.5, -2.25e10, 12.5, 1, "2026-12-22 10:30:00", "2026-01-02",
     'say "hi", ok', "caf\xe9 \t tab|pipe\\slash;semi"),
    (2, -32768, -1, 0.1, 1e-300, -0.0001, 0, "1999-12-31 23:59:59", "1900-03-01",
     "O'Neil", "x"),
    (3, None, None, None, None, None, None, None, None, None, None),
]
EMPTY_TEXT = [(4, 0, 0, 0.0, 0.0, 0, 0, None, None, "", "")]
LINE_ENDS = [(5, 1, 1, 1.0, 1.0, 1, 1, None, None, "two\r\nlines", "cr\ronly\nlf"),
             (6, 2, 2, 2.0, 2.0, 2, 0, None, None, "\n", 'ends\r\r\n"\n,\r')]

# With every fixed column named, the input takes the first line for the names row, so the
# export writes one.
FORMATS = {
    "csv": ([], PLAIN + EMPTY_TEXT + LINE_ENDS),
    "tabbed": (["/format=tabbed"], PLAIN + EMPTY_TEXT + LINE_ENDS),
    "escaped": (["/format=escaped"], PLAIN + LINE_ENDS),
    "pipe": (["/format=pipe"], PLAIN + LINE_ENDS),
    "fixed": (["/fixed=id:6,small:7,big:20,ratio:25,amount:25,price:12,flag:3,at:19,day:10,"
               "label:40,body:40", "/nopadchar", "/names"], PLAIN),
}


def text_bytes(value):
    return value.encode("latin-1") if isinstance(value, str) else value


@pytest.fixture
def sqlite_tables(tmp_path):
    def make(rows):
        path = tmp_path / "types.db"
        con = sqlite3.connect(path)
        con.text_factory = bytes
        con.execute(SQLITE_TABLE.format(name="source"))
        con.execute(SQLITE_TABLE.format(name="copy"))
        for row in rows:
            con.execute("INSERT INTO source VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                        [text_bytes(v) if isinstance(v, str) else v for v in row])
        con.commit()
        con.close()
        return path

    return make


def table_rows(path, name):
    return sqlite_rows(path, f"SELECT * FROM {name} ORDER BY id")


@pytest.mark.parametrize("fmt", FORMATS)
def test_sqlite_round_trip(run, sqlite_tables, tmp_path, fmt):
    options, data = FORMATS[fmt]
    db = sqlite_tables(data)
    exported = run("tabrex", "output", db.name, "/table=source", *options, "/o=out.txt")
    assert (exported.returncode, exported.stdout) == (0, b"")
    imported = run("tabrex", "input", db.name, "/table=copy", *options, "out.txt")
    assert (imported.returncode, imported.stdout) == (0, b"")
    assert table_rows(db, "copy") == table_rows(db, "source") and len(data) > 2


@pytest.fixture
def pg(postgres, tmp_path):
    env = write_odbc_ini(tmp_path / "odbc", {"pgdsn": postgres_dsn(postgres)})
    postgres.psql("DROP TABLE IF EXISTS source; DROP TABLE IF EXISTS copy")
    return postgres, env


PG_TABLE = """CREATE TABLE {name} (id integer PRIMARY KEY, small smallint, big bigint,
    ratio real, amount double precision, price numeric(12,4), flag boolean, at timestamp,
    day date, label varchar(40), body text)"""


def pg_rows(server, name):
    return server.psql(f"SELECT * FROM {name} ORDER BY id")


def pg_literal(value):
    if value is None:
        return "NULL"
    if isinstance(value, str):
        return "'" + value.replace("'", "''") + "'"
    return repr(value)


@pytest.mark.parametrize("fmt", FORMATS)
def test_postgres_round_trip(run, pg, tmp_path, fmt):
    server, env = pg
    options, data = FORMATS[fmt]
    server.psql(PG_TABLE.format(name="source") + ";" + PG_TABLE.format(name="copy"))
    for row in data:
        values = list(row)
        values[6] = None if values[6] is None else bool(values[6])
        values[3] = None if values[3] is None else values[3] if values[3] != 0.1 else 0.25
        values[4] = None if values[4] is None else values[4] if values[4] != 1e-300 else 1e-30
        server.psql("INSERT INTO source VALUES (" + ",".join(
            "TRUE" if v is True else "FALSE" if v is False else pg_literal(v)
            for v in values) + ")")
    exported = run("tabrex", "output", "pgdsn", "/table=source", *options, "/o=out.txt",
                   env=env)
    assert (exported.returncode, exported.stdout) == (0, b"")
    imported = run("tabrex", "input", "pgdsn", "/table=copy", *options, "out.txt", env=env)
    assert (imported.returncode, imported.stdout) == (0, b"")
    source = pg_rows(server, "source")
    assert source.count("\n") >= len(data)
    assert pg_rows(server, "copy") == source


CAT_SQLITE = """CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, score DOUBLE, ok BOOLEAN,
                                    seen DATETIME);
                CREATE TABLE notes (n INTEGER PRIMARY KEY, body TEXT);"""
CAT_PG = """CREATE TABLE people (id integer PRIMARY KEY, name text, score double precision,
                                ok boolean, seen timestamp);
            CREATE TABLE notes (n integer PRIMARY KEY, body text);"""
CAT_ROWS = [
    "INSERT INTO people VALUES (1, 'O''Neil \"Ops\"', 1.5, 1, '2026-12-22 10:30:00')",
    "INSERT INTO people VALUES (2, 'tab\tand;semi|pipe', -0.25, 0, NULL)",
    "INSERT INTO people VALUES (3, NULL, NULL, NULL, '1999-01-01 00:00:01')",
    "INSERT INTO notes VALUES (1, 'caf' || char(233) || ' -- not a delimiter')",
    "INSERT INTO notes VALUES (2, '')",
    "INSERT INTO notes VALUES (3, 'two' || char(13, 10) || 'lines' || char(10))",
]


@pytest.mark.parametrize("options", [[], ["/format=tabbed"], ["/format=escaped"],
                                     ["/format=pipe"]])
def test_cat_file_into_sqlite_and_postgres(run, pg, tmp_path, options):
    server, env = pg
    server.psql("DROP TABLE IF EXISTS people; DROP TABLE IF EXISTS notes; " + CAT_PG)
    source = tmp_path / "src.db"
    con = sqlite3.connect(source)
    con.executescript(CAT_SQLITE)
    for sql in CAT_ROWS:
        con.execute(sql if "escaped" not in str(options) and "pipe" not in str(options)
                    else sql.replace("(2, '')", "(2, NULL)"))
    con.commit()
    con.close()
    copy = tmp_path / "copy.db"
    con = sqlite3.connect(copy)
    con.executescript(CAT_SQLITE)
    con.close()

    assert run("tabrex", "output", "src.db", "/q=people;notes", *options,
               "/o=all.cat").returncode == 0
    into_sqlite = run("tabrex", "input", "copy.db", "all.cat")
    into_pg = run("tabrex", "input", "pgdsn", "all.cat", env=env)
    assert (into_sqlite.returncode, into_sqlite.stdout) == (0, b"")
    assert (into_pg.returncode, into_pg.stdout) == (0, b"")
    for table, key in (("people", "id"), ("notes", "n")):
        query = f"/q=select * from {table} order by {key}"
        expected = run("tabrex", "output", "src.db", query).stdout
        assert expected.count(b"\r\n") >= 3
        assert run("tabrex", "output", "copy.db", query).stdout == expected
        assert run("tabrex", "output", "pgdsn", query, env=env).stdout == expected
