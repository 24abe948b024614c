"""tabrex straight to PostgreSQL through a libpq URI: the same files, rows, messages and failure
rules as through psqlODBC, and a password that is never shown."""
import os
import sqlite3
import subprocess
import sys
import time
from pathlib import Path

import pytest
from conftest import BIN

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from odbc_env import free_port, postgres_dsn, write_odbc_ini  # noqa: E402

TYPES = """CREATE TABLE {name} (id integer PRIMARY KEY, small smallint, big bigint, ratio real,
    amount double precision, price numeric(12,4), flag boolean, at timestamp, day date,
    label varchar(40), body text, zoned timestamptz, bytes bytea, t time, u uuid, doc json,
    cash money, tz timetz)"""
ROWS = """INSERT INTO source VALUES
    (1, 7, 9007199254740993, 1.5, -2.25e10, 12.5, TRUE, '2026-12-22 10:30:00', '2026-01-02',
     'say "hi", ok', E'caf\\303\\251 \\t tab|pipe\\\\slash;semi', '2026-06-01 12:00:00+02',
     '\\x00ff410d0a', '10:30:00', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{"a": [1, "x"]}', 12.5,
     '10:00:00+02'),
    (2, -32768, -1, 0.25, 1e-30, -0.0001, FALSE, '1999-12-31 23:59:59', '1900-03-01', 'O''Neil',
     'x', NULL, '', '00:00:01', NULL, NULL, -1, NULL),
    (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL),
    (4, 0, 0, 0, 'NaN', 0, FALSE, '2026-01-01 00:00:00', NULL, '', '', NULL, NULL, NULL, NULL,
     '{}', 0, NULL),
    (5, 1, 1, 1, 'Infinity', 1, TRUE, NULL, NULL, E'two\\r\\nlines', E'cr\\ronly\\nlf', NULL,
     NULL, NULL, NULL, NULL, NULL, NULL)"""

EXPORTS = [[], ["/format=tabbed"], ["/format=escaped"], ["/format=pipe"],
           ["/fixed=id:6,small:7,big:20,ratio:25,amount:25,price:12,flag:3,at:19,day:10"],
           ["/m=--section--"],
           ["/q=source;select id, zoned, u from source order by id", "/m=--section--"]]


@pytest.fixture
def pg(postgres, tmp_path):
    env = write_odbc_ini(tmp_path / "odbc", {"pgdsn": postgres_dsn(postgres)})
    uri = f"postgresql://postgres@127.0.0.1:{postgres.port}/postgres"
    postgres.psql("DROP TABLE IF EXISTS source; DROP TABLE IF EXISTS copy; "
                  + TYPES.format(name="source") + ";" + TYPES.format(name="copy") + ";" + ROWS)
    return postgres, env, uri


@pytest.mark.parametrize("options", EXPORTS)
def test_export_is_byte_for_byte_that_of_the_driver(run, pg, options):
    server, env, uri = pg
    table = [] if any(o.startswith("/q=") for o in options) else ["/table=source"]
    through_driver = run("tabrex", "output", "pgdsn", *table, *options, env=env)
    through_uri = run("tabrex", "output", uri, *table, *options)
    assert (through_uri.returncode, through_uri.stderr) == (0, b"")
    assert through_driver.returncode == 0
    assert through_uri.stdout == through_driver.stdout and through_uri.stdout.count(b"\r\n") >= 5


@pytest.mark.parametrize("options", [[], ["/format=tabbed"], ["/format=escaped"]])
def test_round_trip_and_cat_file_through_the_uri(run, pg, tmp_path, options):
    server, env, uri = pg
    # NaN and infinity do not read back, nor empty bytes (they come back as null).
    server.psql("DELETE FROM source WHERE id IN (4, 5); UPDATE source SET bytes = NULL WHERE id = 2")
    assert run("tabrex", "output", uri, "/table=source", *options, "/o=out.txt").returncode == 0
    imported = run("tabrex", "input", uri, "/table=copy", *options, "out.txt")
    assert (imported.returncode, imported.stderr) == (0, b"")
    rows = server.psql("SELECT * FROM source ORDER BY id")
    assert server.psql("SELECT * FROM copy ORDER BY id") == rows and rows.count("\n") == 3
    # A CAT file of two sections, into tables that /create makes.
    server.psql("DROP TABLE IF EXISTS made")
    assert run("tabrex", "output", uri, "/q=copy;source", "/rename=made;copy",
               "/o=all.cat").returncode == 0
    server.psql("DELETE FROM copy")
    cat = run("tabrex", "input", uri, "/create", "all.cat")
    assert (cat.returncode, cat.stderr) == (0, b"")
    assert server.psql("SELECT count(*) FROM made") == "3\n"
    assert server.psql("SELECT * FROM copy ORDER BY id") == rows


def outcome(home):
    with sqlite3.connect(home / "registry.db") as db:
        row = db.execute("SELECT data FROM vals WHERE name = 'Error'").fetchone()
    return row[0] if row else None


def test_failures_name_the_server_and_never_the_password(run, pg, home):
    server, env, uri = pg
    port = free_port()
    cases = [
        # (database, options, the lines of the message)
        (f"postgresql://app:s3cret@127.0.0.1:{port}/sales", ["/table=source"],
         [f"ERROR #56: Error opening datasource 'postgresql://app@127.0.0.1:{port}/sales'",
          "ERROR #200: DAO#-2146825137, ODBC--connection to "
          f"'postgresql://app@127.0.0.1:{port}/sales' failed."]),
        (f"postgresql://nobody:s3cret@127.0.0.1:{server.port}/postgres", ["/table=source"],
         [f"ERROR #56: Error opening datasource 'postgresql://nobody@127.0.0.1:{server.port}"
          "/postgres'",
          "ERROR #200: DAO#-2146825137, ODBC--connection to "
          f"'postgresql://nobody@127.0.0.1:{server.port}/postgres' failed."]),
        (uri + "?password=s3cret", ["/table=nothere"],
         ["ERROR #44: Output query 'nothere' failed to execute",
          "ERROR #200: DAO#-2146825210, The table or query 'nothere' cannot be found."]),
    ]
    for database, options, lines in cases:
        result = run("tabrex", "output", database, *options, "/password=s3cret")
        said = result.stderr.decode()
        assert result.returncode == 200 % 256 and result.stdout == b"", said
        assert [line[:len(want)] for line, want in zip(said.splitlines(), lines)] == lines, said
        assert b"s3cret" not in result.stderr and b"s3cret" not in outcome(home)
        assert outcome(home).decode().rstrip("\0") == said.rstrip()


def test_user_and_password_options_fill_in_what_the_uri_leaves_out(run, pg):
    server, env, uri = pg
    server.psql("DROP ROLE IF EXISTS reader; CREATE ROLE reader LOGIN; "
                "GRANT SELECT ON source TO reader")
    bare = f"postgresql://127.0.0.1:{server.port}/postgres"
    query = "/q=select current_user"
    assert run("tabrex", "output", bare, query, "/user=reader").stdout == b'"current_user"\r\n' \
        b'"reader"\r\n'
    # What the URI names wins.
    named = f"postgresql://postgres@127.0.0.1:{server.port}/postgres"
    assert run("tabrex", "output", named, query, "/user=reader").stdout.endswith(b'"postgres"\r\n')
    # An ODBC data source of that name still goes through ODBC.
    assert run("tabrex", "output", "pgdsn", query, env=env).stdout.endswith(b'"postgres"\r\n')


def test_sql_command_one_statement_or_passed_through(run, pg):
    server, env, uri = pg
    deleted = run("tabrex", "sql", uri, "delete * from source where at < #01/01/2026#")
    assert (deleted.returncode, deleted.stderr) == (0, b"")
    assert server.psql("SELECT id FROM source ORDER BY id") == "1\n3\n4\n5\n"
    passed = run("tabrex", "sql", uri, "UPDATE source SET small = 9 WHERE id = 1; "
                 "UPDATE source SET small = 8 WHERE id = 3")
    assert (passed.returncode, passed.stderr) == (0, b"")
    assert server.psql("SELECT small FROM source WHERE id IN (1, 3) ORDER BY id") == "9\n8\n"
    failed = run("tabrex", "sql", uri, "DELETE FROM nothere")
    # The engine's failure code is the exit code.
    assert failed.returncode == -2146825142 % 256 and b"[42P01]" in failed.stderr


def keyed_file(path, rows, bad):
    """Rows of ids 1..rows, every third a new id; the rows at the lines in `bad` hold a date the
    server refuses."""
    lines = [b"id,name,born,flag"]
    for number in range(2, rows + 2):
        born = b"someday" if number in bad else b"2001-01-%02d" % (number % 28 + 1)
        key = number - 1 if number % 3 else number * 7
        lines.append(b"%d,n%d,%s,%s" % (key, number, born, b"True" if number % 2 else b"F"))
    path.write_bytes(b"\r\n".join(lines) + b"\r\n")


KEYED = """CREATE TABLE {name} (id integer PRIMARY KEY, name text, born date, flag boolean,
    stamp timestamp, extra text DEFAULT 'e');
    INSERT INTO {name} SELECT i, 'old' || i, NULL, NULL, '2000-01-01'
        FROM generate_series(1, 30000) i"""


@pytest.mark.parametrize("options", [[], ["/ignore"], ["/txns"], ["/txns=table"],
                                     ["/synchronize", "/timestamp=stamp"],
                                     ["/synchronize", "/timestamp=stamp", "/ignore"]])
def test_keyed_rows_as_sets_end_as_through_the_driver(run, pg, tmp_path, options):
    """A failing row in the middle of many keyed rows: the same rows, stamps and messages."""
    server, env, uri = pg
    server.psql("DROP TABLE IF EXISTS by_driver; DROP TABLE IF EXISTS by_uri; "
                + KEYED.format(name="by_driver") + ";" + KEYED.format(name="by_uri"))
    keyed_file(tmp_path / "in.csv", 60000, {30000, 30001, 59000})
    results = {}
    for database, table, extra in (("pgdsn", "by_driver", {"env": env}), (uri, "by_uri", {})):
        result = run("tabrex", "input", database, f"/table={table}", "/update", *options,
                     "in.csv", **extra)
        messages = [line for line in result.stderr.decode().splitlines()
                    if line.startswith("ERROR #") and not line.startswith("ERROR #200")]
        rows = server.psql(f"SELECT id, name, born, flag, extra, stamp > '2001-01-01' FROM {table}"
                           " ORDER BY id")
        results[table] = (result.returncode, [m.replace(table, "t") for m in messages], rows)
    assert results["by_uri"] == results["by_driver"]
    code, messages, rows = results["by_uri"]
    named = [30000, 30001, 59000] if "/ignore" in options else [30000]
    assert messages == [f"ERROR #23: Input Line {n}, recordset 't'" for n in named]
    assert code == (0 if "/ignore" in options else 200)
    # Rows before the failing one stay, unless the transaction holds them all.
    changed = {row.split("|")[0] for row in rows.splitlines() if "|n" in row}
    if "/txns" in options or "/txns=table" in options:
        assert not changed
    else:
        assert str(30000 - 2) in changed and (str(58999 - 1) in changed) == ("/ignore" in options)


@pytest.mark.parametrize("database, shown", [
    ("postgresql://postgres:s3cret@127.0.0.1:{port}/postgres?password=s3cret",
     "postgresql://postgres:      @127.0.0.1:{port}/postgres?password=      "),
    # A password that the text holds before its own place is blanked where it stands.
    ("postgresql://postgres:postgres@127.0.0.1:{port}/postgres",
     "postgresql://postgres:        @127.0.0.1:{port}/postgres"),
    ("ODBC;DSN=pgdsn;PWD={{s3;cret}};UID=postgres", "ODBC;DSN=pgdsn;PWD=         ;UID=postgres"),
])
def test_a_password_in_the_database_text_is_blanked_in_the_process_arguments(
        pg, home, database, shown):
    server, env, uri = pg
    database, shown = database.format(port=server.port), shown.format(port=server.port).encode()
    process = subprocess.Popen([str(BIN / "tabrex"), "sql", database, "select pg_sleep(1)"],
                               env={**os.environ, **env, "QUARTET_HOME": str(home)},
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    arguments = b""
    deadline = time.monotonic() + 10
    while process.poll() is None and time.monotonic() < deadline:
        try:
            arguments = Path(f"/proc/{process.pid}/cmdline").read_bytes()
        except OSError:  # it has ended meanwhile
            break
        if b"pg_sleep" in arguments and shown in arguments:
            break
        time.sleep(0.05)
    process.communicate(timeout=10)
    assert process.returncode == 0
    assert arguments.split(b"\0")[2] == shown


@pytest.mark.parametrize("options,code,named,stored", [
    ([], 200, [50001], 49999),
    (["/ignore"], 0, [50001, 50002, 99999], 99997),
    (["/txns"], 200, [50001], 0),
])
def test_a_failing_row_among_100000_added_rows(run, pg, tmp_path, options, code, named, stored):
    """The rows go in several groups; the group with the failing rows is sent again."""
    server, env, uri = pg
    server.psql("DROP TABLE IF EXISTS many; CREATE TABLE many (id integer PRIMARY KEY, name text)")
    bad = {50001, 50002, 99999}  # they repeat the key of line 2
    lines = [b"id,name"] + [b"%d,n%d" % (2 if n in bad else n, n) for n in range(2, 100002)]
    (tmp_path / "in.csv").write_bytes(b"\r\n".join(lines) + b"\r\n")
    result = run("tabrex", "input", uri, "/table=many", *options, "in.csv")
    assert result.returncode == code
    assert [line for line in result.stderr.decode().splitlines()
            if line.startswith("ERROR #23:")] == [
        f"ERROR #23: Input Line {n}, recordset 'many'" for n in named]
    assert int(server.psql("SELECT count(*) FROM many")) == stored
    if stored:
        assert server.psql("SELECT max(id) FROM many WHERE id < 50001") == "50000\n"
        assert server.psql("SELECT name FROM many WHERE id = 2") == "n2\n"


def test_a_libpq_that_cannot_be_loaded_fails_the_connection_with_the_reason(run, tmp_path):
    # libpq is loaded with the first connection; a file of its name found first stands in
    # for a missing or broken library. Runs that never connect are not touched by it.
    libraries = tmp_path / "libs"
    libraries.mkdir()
    (libraries / "libpq.so.5").write_bytes(b"not a library")
    env = {"LD_LIBRARY_PATH": str(libraries)}
    result = run("tabrex", "output", "postgresql://127.0.0.1:1/sales", "source", env=env)
    lines = result.stderr.decode().splitlines()
    assert result.returncode == 200 and len(lines) == 2, lines
    assert lines[0] == "ERROR #56: Error opening datasource 'postgresql://127.0.0.1:1/sales'"
    assert lines[1].startswith("ERROR #200: DAO#-2146825137, ODBC--connection to "
                               "'postgresql://127.0.0.1:1/sales' failed. libpq.so.5 cannot be "
                               "loaded: "), lines
    assert run("tabrex", "/version", env=env).returncode == 0
