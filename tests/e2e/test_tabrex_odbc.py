"""tabrex on ODBC data sources: the SQLite ODBC driver and PostgreSQL on loopback."""
import sqlite3
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from odbc_env import postgres_dsn, sqlite_dsn, write_odbc_ini  # noqa: E402


@pytest.fixture
def dsns(tmp_path, postgres):
    """DSNs pgdsn (a fresh groups table) and litedsn (lite.db with a groups table)."""
    postgres.psql("DROP TABLE IF EXISTS groups;"
                  "CREATE TABLE groups(id integer PRIMARY KEY, name text);"
                  "INSERT INTO groups VALUES (1, 'one'), (2, 'two')")
    lite = tmp_path / "lite.db"
    with sqlite3.connect(lite) as db:
        db.executescript("CREATE TABLE groups(id INTEGER PRIMARY KEY, name TEXT);"
                         "INSERT INTO groups VALUES (1, 'one'), (2, 'two');")
    env = write_odbc_ini(tmp_path / "odbc", {"pgdsn": postgres_dsn(postgres),
                                             "litedsn": sqlite_dsn(lite)})
    # The SQLite ODBC driver leaks a little on each connect; the sanitized build's leak checker
    # is told that those allocations are the driver's.
    suppressions = tmp_path / "lsan.supp"
    suppressions.write_text("leak:libsqlite3odbc.so\n")
    env["LSAN_OPTIONS"] = f"suppressions={suppressions}:fast_unwind_on_malloc=0"
    return env, lite


def lite_count(path):
    with sqlite3.connect(path) as db:
        return db.execute("SELECT count(*) FROM groups").fetchone()[0]


@pytest.mark.parametrize("database", ["litedsn", "ODBC;DSN=litedsn", "odbc;dsn=LiteDsn"])
def test_sqlite_odbc_statements(run, dsns, database):
    env, lite = dsns
    result = run("tabrex", "sql", database, "delete * from groups where id = 1", env=env)
    assert (result.returncode, result.stdout) == (0, b"")
    assert lite_count(lite) == 1


def test_connect_string_naming_its_driver(run, dsns):
    env, lite = dsns
    result = run("tabrex", "sql", f"ODBC;Driver=SQLite3;Database={lite.name}",
                 "delete from groups", env=env, cwd=lite.parent)
    assert (result.returncode, result.stdout) == (0, b"")
    assert lite_count(lite) == 0


def test_postgres_statements(run, postgres, dsns):
    env, _ = dsns
    result = run("tabrex", "sql", "pgdsn", "delete * from groups where id = 2", "/user=postgres",
                 env=env)
    assert (result.returncode, result.stdout) == (0, b"")
    assert postgres.psql("SELECT id FROM groups ORDER BY id") == "1\n"


def test_rejected_statement_is_retried_as_pass_through(run, postgres, dsns):
    env, _ = dsns
    # The engine reads "::" nowhere in its dialect; PostgreSQL runs it.
    result = run("tabrex", "sql", "pgdsn",
                 "insert into groups select 3, 'x'::text || generate_series(1, 1)", env=env)
    assert (result.returncode, result.stdout) == (0, b"")
    assert postgres.psql("SELECT name FROM groups WHERE id = 3") == "x1\n"


def test_failing_statement_on_a_data_source(run, postgres, dsns):
    env, _ = dsns
    result = run("tabrex", "sql", "pgdsn", "insert into groups values (1, 'dup')", env=env)
    assert result.stderr.startswith(b"ERROR #200: DAO#-2146")
    assert b"duplicate key" in result.stderr and result.stderr.endswith(b"\n")
    assert result.returncode != 0
    assert postgres.psql("SELECT name FROM groups WHERE id = 1") == "one\n"


def test_missing_dsn(run, dsns):
    env, _ = dsns
    result = run("tabrex", "sql", "nosuchdsn", "select 1", env=env)
    lines = result.stderr.decode().splitlines()
    assert lines[0] == "ERROR #56: Error opening datasource 'nosuchdsn'"
    assert lines[1].startswith("ERROR #200: DAO#-2146825264, ")  # the file failure, 3024
    assert result.returncode == 200
    direct = run("tabrex", "sql", "ODBC;DSN=nosuchdsn;PWD=Secret", "select 1", env=env)
    lines = direct.stderr.decode().splitlines()
    assert lines[0] == "ERROR #56: Error opening datasource 'ODBC;DSN=nosuchdsn;PWD='"
    assert lines[1].startswith("ERROR #200: DAO#-2146825137, ")
    assert b"ecret" not in direct.stderr


@pytest.mark.parametrize("database", ["litedsn", "pgdsn", "postgres"])
def test_a_mistyped_table_name_is_not_found_on_a_data_source(run, postgres, dsns, database):
    env, _ = dsns
    if database == "postgres":
        database = f"postgresql://postgres@127.0.0.1:{postgres.port}/postgres"
    result = run("tabrex", "output", database, "nosuch", env=env)
    assert result.returncode == 200
    assert result.stderr.split(b"\n")[1] == (
        b"ERROR #200: DAO#-2146825210, The table or query 'nosuch' cannot be found.")
    assert run("tabrex", "output", database, "groups", "/format=pipe", env=env).stdout == (
        b"id|name\r\n1|one\r\n2|two\r\n")
