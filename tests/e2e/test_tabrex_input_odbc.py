"""tabrex input into PostgreSQL through ODBC (and, where the rules are the same, through a libpq
URI): the statement strategies for keyed rows."""
import re
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from odbc_env import postgres_dsn, write_odbc_ini  # noqa: E402


@pytest.fixture(scope="module")
def statement_log(postgres):
    """The server's log, which names every statement run while this file's tests run."""
    postgres.psql("ALTER SYSTEM SET log_statement = 'all'")
    postgres.psql("SELECT pg_reload_conf()")
    yield Path(postgres.base) / "server.log"
    postgres.psql("ALTER SYSTEM RESET log_statement")
    postgres.psql("SELECT pg_reload_conf()")


@pytest.fixture
def pg(postgres, statement_log, tmp_path):
    env = write_odbc_ini(tmp_path / "odbc", {"pgdsn": postgres_dsn(postgres)})
    postgres.psql("""
        DROP TABLE IF EXISTS groups; DROP TABLE IF EXISTS audit;
        CREATE TABLE groups (id integer PRIMARY KEY, name text, city text, born date,
                             stamp timestamp);
        INSERT INTO groups VALUES (1, 'Alpha', 'Oslo', '2001-02-03', '2000-01-01'),
                                  (2, 'Beta', 'Rome', NULL, '2000-01-01');
        CREATE TABLE audit (op text, id integer);
        CREATE OR REPLACE FUNCTION log_write() RETURNS trigger AS $$
            BEGIN INSERT INTO audit VALUES (TG_OP, NEW.id); RETURN NEW; END $$ LANGUAGE plpgsql;
        CREATE TRIGGER groups_audit AFTER INSERT OR UPDATE ON groups
            FOR EACH ROW EXECUTE FUNCTION log_write();
    """)
    return postgres, env


def uri_of(server):
    return f"postgresql://postgres@127.0.0.1:{server.port}/postgres"


def groups(server):
    return server.psql("SELECT id, name, city, born FROM groups ORDER BY id").splitlines()


def audit(server):
    return server.psql("SELECT op, count(*) FROM audit GROUP BY op ORDER BY op").splitlines()


STRATEGIES = [[], ["/odbc"], ["/bulk=2"], ["/bulk"]]


@pytest.mark.parametrize("options", STRATEGIES)
def test_update_or_insert(run, pg, tmp_path, options):
    server, env = pg
    (tmp_path / "in.csv").write_bytes(
        b"id,name,born\r\n2,Bravo,2002-03-04\r\n3,O'Neil,\r\n1,Alpha,2001-02-03\r\n")
    result = run("tabrex", "input", "pgdsn", "/table=groups", "/update", *options, "in.csv",
                 env=env)
    assert (result.returncode, result.stdout.decode()) == (0, "")
    assert groups(server) == ["1|Alpha|Oslo|2001-02-03", "2|Bravo|Rome|2002-03-04",
                              "3|O'Neil||"]


def test_keyed_rows_end_as_they_do_one_by_one(run, pg, tmp_path):
    """Keyed rows sent together: a key met again sees the row before it, a key written two
    ways is one key, and rows that set different fields leave the others alone."""
    server, env = pg
    (tmp_path / "in.csv").write_bytes(
        b"id,name,city\r\n3,Gamma,Oslo\r\n3,Gamma2,Rome\r\n7,Eta,Pisa\r\n+7,Eta2,Bari\r\n"
        b"1,Alef\r\n2,Bet,\r\n")
    result = run("tabrex", "input", "pgdsn", "/table=groups", "/update", "/ignore", "in.csv",
                 env=env)
    assert result.returncode == 0, result.stderr
    assert groups(server) == ["1|Alef|Oslo|2001-02-03", "2|Bet||", "3|Gamma2|Rome|",
                              "7|Eta2|Bari|"]
    assert audit(server) == ["INSERT|2", "UPDATE|4"]


@pytest.mark.parametrize("options", STRATEGIES)
def test_a_key_that_is_no_number_is_refused_before_any_statement(run, pg, tmp_path, options):
    server, env = pg
    (tmp_path / "in.csv").write_bytes(b"id,name\r\n2,Bravo\r\n1.5,Half\r\n3,Gamma\r\n")
    result = run("tabrex", "input", "pgdsn", "/table=groups", "/update", "/ignore", *options,
                 "in.csv", env=env)
    assert result.returncode == 0
    assert result.stderr.startswith(b"ERROR #23: Input Line 3, recordset 'groups'\n"
                                    b"ERROR #32: Input field 'id' cannot set value to '1.5'.\n")
    assert groups(server) == ["1|Alpha|Oslo|2001-02-03", "2|Bravo|Rome|", "3|Gamma||"]


def test_create_makes_a_missing_table(run, pg, tmp_path):
    server, env = pg
    server.psql("DROP TABLE IF EXISTS made")
    (tmp_path / "in.csv").write_bytes(b"id,name,score,born\r\n1,Ada,1.5,2026-01-02\r\n"
                                      b"3000000000,O'Neil,2,2026-01-03 10:00:00\r\n")
    result = run("tabrex", "input", "pgdsn", "/table=made", "/create", "in.csv", env=env)
    assert (result.returncode, result.stdout) == (0, b"")
    assert server.psql("SELECT * FROM made ORDER BY id") == (
        "1|Ada|1.5|2026-01-02 00:00:00\n3000000000|O'Neil|2|2026-01-03 10:00:00\n")


def test_bulk_sends_each_statement_once(run, pg, statement_log, tmp_path):
    server, env = pg
    lines = [b"id,name"] + [b"%d,n%d" % (i, i) for i in range(1, 61)]
    (tmp_path / "in.csv").write_bytes(b"\r\n".join(lines) + b"\r\n")
    before = statement_log.read_bytes()
    result = run("tabrex", "input", "pgdsn", "/table=groups", "/update", "/bulk=50", "in.csv",
                 env=env)
    assert (result.returncode, result.stdout.decode()) == (0, "")
    # 60 rows: one insert that adds 58 new rows and 60 updates, each run exactly once.
    assert audit(server) == ["INSERT|58", "UPDATE|60"]
    assert server.psql("SELECT count(*) FROM groups").strip() == "60"
    sent = statement_log.read_bytes()[len(before):]
    assert sent.count(b"UPDATE \"groups\"") == 60
    # 120 statements in texts of 50, 50 and 20.
    assert sent.count(b"statement: INSERT INTO \"groups\"") == 3


def test_synchronize_keeps_rows_written_by_statements(run, pg, tmp_path):
    server, env = pg
    (tmp_path / "in.csv").write_bytes(b"id,name\r\n2,Bravo\r\n5,Echo\r\n")
    result = run("tabrex", "input", "pgdsn", "/table=groups", "/synchronize", "/timestamp=stamp",
                 "/bulk=10", "in.csv", env=env)
    assert (result.returncode, result.stdout.decode()) == (0, "")
    assert groups(server) == ["2|Bravo|Rome|", "5|Echo||"]


def test_row_error_in_a_table_transaction_changes_nothing(run, pg, tmp_path):
    server, env = pg
    (tmp_path / "in.csv").write_bytes(b"id,born\r\n3,2001-01-01\r\n4,someday\r\n")
    result = run("tabrex", "input", "pgdsn", "/table=groups", "/txns=table", "in.csv", env=env)
    assert result.returncode == 200
    assert result.stderr.startswith(b"ERROR #23: Input Line 3, recordset 'groups'\n")
    assert groups(server) == ["1|Alpha|Oslo|2001-02-03", "2|Beta|Rome|"]


def test_bulk_without_keys_adds_every_row(run, pg, tmp_path):
    server, env = pg
    (tmp_path / "in.csv").write_bytes(b"id,name,born\r\n3,Gamma,2003-04-05\r\n4,,\r\n5,E'cho,\r\n")
    result = run("tabrex", "input", "pgdsn", "/table=groups", "/bulk=2", "in.csv", env=env)
    assert (result.returncode, result.stdout.decode()) == (0, "")
    assert groups(server)[2:] == ["3|Gamma||2003-04-05", "4|||", "5|E'cho||"]
    assert audit(server) == ["INSERT|3"]


@pytest.mark.parametrize("options", [[], ["/odbc"]])
def test_update_or_insert_through_the_sqlite_driver(run, tmp_path, options):
    import sqlite3
    from odbc_env import sqlite_dsn
    path = tmp_path / "lite.db"
    con = sqlite3.connect(path)
    con.executescript("CREATE TABLE groups (id integer PRIMARY KEY, name text, city text);"
                      "INSERT INTO groups VALUES (1, 'Alpha', 'Oslo'), (2, 'Beta', 'Rome');")
    con.close()
    env = write_odbc_ini(tmp_path / "odbc", {"litedsn": sqlite_dsn(path)})
    (tmp_path / "in.csv").write_bytes(b"id,name\r\n2,Bravo\r\n3,O'Neil\r\n")
    result = run("tabrex", "input", "litedsn", "/table=groups", "/update", *options, "in.csv",
                 env=env)
    assert (result.returncode, result.stdout.decode()) == (0, "")
    con = sqlite3.connect(path)
    assert con.execute("SELECT * FROM groups ORDER BY id").fetchall() == [
        (1, "Alpha", "Oslo"), (2, "Bravo", "Rome"), (3, "O'Neil", None)]
    con.close()


def rows_file(path, bad):
    """1200 rows from id 3 on; the rows at the lines in `bad` repeat the key 2 (a duplicate)."""
    lines = [b"id,name,born"]
    for number in range(2, 1202):
        key = 2 if number in bad else number + 1
        lines.append(b"%d,n%d,2001-01-%02d" % (key, number, number % 28 + 1))
    path.write_bytes(b"\r\n".join(lines) + b"\r\n")


# (options, exit code, the lines named by messages, rows stored besides the two already there)
FAILURES = [
    ([], 200, [700], 698),
    (["/ignore"], 0, [700, 701, 1201], 1197),
    (["/txns=table"], 200, [700], 0),
    (["/txns"], 200, [700], 0),
]


@pytest.mark.parametrize("options,code,named,stored", FAILURES)
@pytest.mark.parametrize("driver", ["postgres", "sqlite", "uri"])
def test_failing_rows_among_many_plain_inserts(run, pg, tmp_path, driver, options, code, named,
                                               stored):
    server, env = pg
    database = uri_of(server) if driver == "uri" else "pgdsn"
    if driver == "sqlite":
        import sqlite3
        from odbc_env import sqlite_dsn
        path = tmp_path / "lite.db"
        with sqlite3.connect(path) as con:
            con.executescript("CREATE TABLE groups (id integer PRIMARY KEY, name text, born date);"
                              "INSERT INTO groups VALUES (1, 'Alpha', NULL), (2, 'Beta', NULL);")
        env = write_odbc_ini(tmp_path / "odbc", {"pgdsn": sqlite_dsn(path)})

        def count():
            with sqlite3.connect(path) as con:
                return con.execute("SELECT count(*) FROM groups").fetchone()[0]
    else:
        def count():
            return int(server.psql("SELECT count(*) FROM groups"))
    rows_file(tmp_path / "in.csv", {700, 701, 1201})
    result = run("tabrex", "input", database, "/table=groups", *options, "in.csv", env=env)
    assert result.returncode == code
    lines = result.stderr.decode().splitlines()
    assert [line for line in lines if line.startswith("ERROR #23:")] == [
        f"ERROR #23: Input Line {n}, recordset 'groups'" for n in named]
    # Each failing row's engine line gives the data source's reason, on that line.
    reasons = [line for line in lines if line.startswith("ERROR #200:")]
    assert len(reasons) == len(named) and len(lines) == 2 * len(named), lines
    assert all(re.search(r"failed\. \[\w+\] .*(duplicate|UNIQUE)", line) for line in reasons), lines
    assert count() == 2 + stored


# (options, exit code, the lines named by messages, (rows, updates, inserts) afterwards)
KEYED_FAILURES = [
    ([], 200, [700], (698, 2, 696)),
    (["/ignore"], 0, [700, 701, 1201], (1197, 2, 1195)),
    (["/txns=table"], 200, [700], (2, 0, 0)),
]


@pytest.mark.parametrize("options,code,named,after", KEYED_FAILURES)
@pytest.mark.parametrize("through", ["driver", "uri"])
def test_failing_rows_among_many_keyed_rows(run, pg, tmp_path, through, options, code, named,
                                            after):
    server, env = pg
    lines = [b"id,name,born"]
    for number in range(2, 1202):
        born = b"someday" if number in (700, 701, 1201) else b"2001-01-%02d" % (number % 28 + 1)
        lines.append(b"%d,n%d,%s" % (number - 1, number, born))
    (tmp_path / "in.csv").write_bytes(b"\r\n".join(lines) + b"\r\n")
    database = uri_of(server) if through == "uri" else "pgdsn"
    result = run("tabrex", "input", database, "/table=groups", "/update", *options, "in.csv",
                 env=env)
    assert result.returncode == code
    assert [line for line in result.stderr.decode().splitlines()
            if line.startswith("ERROR #23:")] == [
        f"ERROR #23: Input Line {n}, recordset 'groups'" for n in named]
    counts = dict(line.split("|") for line in audit(server))
    assert (int(server.psql("SELECT count(*) FROM groups")), int(counts.get("UPDATE", 0)),
            int(counts.get("INSERT", 0))) == after
