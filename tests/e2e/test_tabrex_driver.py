"""tabrex's driver: start-up, global options, help pages, opening data sources, the sql
command, messages, exit codes and the outcome record."""
import os
import sqlite3
import subprocess

import pytest

from conftest import BIN, refuse_value_writes

USAGE_FIRST = b"USAGE: tabrex.exe <input|output|sql> [/data=]database [/query=]query [...]\n"
NO_COMMAND = (b"ERROR #100: tabrex-command not found\n"
              b"   - Type 'tabrex.exe /help [input | output | sql]' for help\n")


@pytest.fixture
def example(tmp_path):
    """example.db with a groups table of three rows."""
    path = tmp_path / "example.db"
    with sqlite3.connect(path) as db:
        db.executescript("CREATE TABLE groups(id INTEGER PRIMARY KEY, name TEXT);"
                         "INSERT INTO groups VALUES (1, 'one'), (2, 'two'), (3, 'three');")
    return path


def count_rows(path, table="groups"):
    with sqlite3.connect(path) as db:
        return db.execute(f"SELECT count(*) FROM {table}").fetchone()[0]


def outcome(home):
    """The "Error" value tabrex left in the settings store, or None."""
    path = home / "registry.db"
    if not path.exists():
        return None
    with sqlite3.connect(path) as db:
        row = db.execute("SELECT data FROM vals WHERE name = 'Error'").fetchone()
    return None if row is None else bytes(row[0])


def test_no_arguments(run, home):
    result = run("tabrex")
    assert result.stderr == NO_COMMAND
    assert result.returncode == 100
    assert outcome(home) == NO_COMMAND.rstrip() + b"\0"


def test_an_outcome_that_cannot_be_recorded_is_said(run, home, example):
    run("tabrex")  # leaves an "Error" value behind
    refuse_value_writes(home)
    failed = run("tabrex", "sql", "example.db", "delete from nowhere")
    assert failed.returncode == -2146825210 % 256
    assert failed.stderr.endswith(b"\nERROR #998: Unable to report error#-2146825210\n")
    done = run("tabrex", "sql", "example.db", "delete * from groups")
    assert (done.returncode, done.stdout) == (0, b"")
    assert done.stderr == b"ERROR #998: Unable to report error#0\n"
    assert outcome(home) == NO_COMMAND.rstrip() + b"\0"


@pytest.mark.parametrize("args,first_line", [
    (["/help"], USAGE_FIRST),
    (["/help", "input"], b"Input Command\n"),
    (["help", "input"], b"Input Command\n"),
    (["/?", "input"], b"Input Command\n"),
    (["help", "o"], b"Output Command\n"),
    (["/help", "/sql=x"], b"SQL Command\n"),
    (["/help", "/format=fixed"], b"Fixed Format\n"),
    (["help", "parameters"], b"Parameter Formats\n"),
    (["help", "pipe"], b"Pipe/Escaped Format\n"),
    (["help", "csv"], b"Quote Format\n"),
    (["help", "cat"], b'"CAT" Format\n'),
])
def test_help_pages(run, args, first_line):
    result = run("tabrex", *args)
    assert result.returncode == 0
    assert result.stdout.startswith(b"\n" + first_line)
    assert result.stdout.endswith(b"\n") and not result.stdout.endswith(b"\n\n")


def test_usage_page_is_framed_by_line_feeds(run):
    out = run("tabrex", "/help").stdout
    assert out.startswith(b"\n" + USAGE_FIRST)
    assert out.endswith(b"        h*elp         word   - param, input, output, sql\n")


def test_help_on_an_unknown_topic(run):
    result = run("tabrex", "help", "foo")
    assert result.returncode == 13
    assert result.stderr == (b"ERROR #13: Format parameter, unknown value foo. Must be 'pipe', "
                             b"'csv', 'script', 'cat', 'fixed' 'tabbed', or 'escaped'\n")


def test_version(run):
    result = run("tabrex", "/version")
    assert result.stdout == b"Tabrex Version 2.33 build 124 - A quick data import/export tool.\n"
    assert result.returncode == 0


def test_sql_with_positional_arguments_only(run, home, example):
    run("tabrex")  # leaves an "Error" value behind
    result = run("tabrex", "sql", "example.db", "delete * from groups")
    assert (result.returncode, result.stdout) == (0, b"")
    assert count_rows(example) == 0
    assert outcome(home) is None


@pytest.mark.parametrize("args", [
    ["sql", "example.db", "/sql=delete from groups where id > 1"],
    ["/d=example.db", "/sql=delete from groups where id > 1"],
    ["sql", "/data=example.db", "/query=delete from groups where id > 1"],
])
def test_sql_statement_sources(run, example, args):
    result = run("tabrex", *args)
    assert (result.returncode, result.stdout) == (0, b"")
    assert count_rows(example) == 1


def test_sql_from_standard_input(run, example):
    result = run("tabrex", "sql", "example.db", input=b"delete * from groups where id = 2")
    assert result.returncode == 0
    assert count_rows(example) == 2


def test_failing_statement_reports_the_engine_code(run, home, example):
    result = run("tabrex", "sql", "example.db", "delete from nowhere")
    message = result.stderr.decode()
    assert message.startswith("ERROR #200: DAO#-2146825210, ")  # 3078, table not found
    assert message.endswith("\n") and message.count("\n") == 1
    assert result.returncode == -2146825210 % 256
    assert outcome(home) == result.stderr.rstrip() + b"\0"


def test_sql_without_statement(run, example):
    result = run("tabrex", "sql", "example.db")
    assert result.stderr == b"ERROR #61: SQL command requires query parameter.\n"
    assert result.returncode == 61


@pytest.mark.parametrize("args,number,message", [
    (["sql", "example.db", "x", "/txns=row"], 14,
     b"ERROR #14: Transaction parameter, unknown value 'row'. Must be 'all', 'table' or 'row'\n"),
    (["sql", "/q="], 10, b"ERROR #10: Parameter 'q*uery' cannot be empty.\n"),
    (["sql"], 57, b"ERROR #57: Must specify a valid datasource.\n"),
    (["sql", "example.db", "x", "/logfile=nodir/x.log"], 55,
     b"ERROR #55: Error opening log file 'nodir/x.log%\n"),
])
def test_option_errors(run, example, args, number, message):
    result = run("tabrex", *args)
    assert (result.returncode, result.stderr) == (number, message)


def test_database_that_is_neither_file_nor_data_source(run, tmp_path):
    (tmp_path / "notes.txt").write_text("not a database\n")
    for name in ["missing.db", "notes.txt", "Payroll"]:
        result = run("tabrex", "sql", name, "select 1")
        lines = result.stderr.decode().splitlines()
        assert lines[0] == f"ERROR #56: Error opening datasource '{name}'"
        # A plain name reports the failure of opening it as a file.
        assert lines[1].startswith("ERROR #200: DAO#")
        assert "ODBC" not in lines[1]
        assert result.returncode == 200


def test_connect_string_reports_the_data_source_failure(run):
    result = run("tabrex", "sql", "ODBC;DSN=nowhere_at_all", "select 1", "/user=sa",
                 env={"ODBCSYSINI": "/nonexistent", "ODBCINI": "/nonexistent/odbc.ini"})
    lines = result.stderr.decode().splitlines()
    assert lines[0] == "ERROR #56: Error opening datasource 'ODBC;DSN=nowhere_at_all'"
    assert lines[1].startswith("ERROR #200: DAO#-2146825137, ")  # 3151
    assert result.returncode == 200


@pytest.mark.parametrize("database,options", [
    ("ODBC;DSN=nowhere;PWD=hunter2", []),
    ("ODBC;DSN=nowhere;PASSWORD=hunter2;UID=sa", []),
    ("ODBC;DSN=nowhere;pwd =hunter2", []),
    ("ODBC;DSN=nowhere;DbPwd = hunter2", []),
    ("ODBC;DSN=nowhere;PWD={hun;ter2}", []),
    ('ODBC;DSN=nowhere;PWD="hun;ter2"', []),
    ("ODBC;DSN=nowhere;PWD=hunter2;UID=sa;Password={hun;ter2}", []),
    ("ODBC;DSN=nowhere", ["/password=hunter2"]),
])
def test_passwords_reach_no_message(run, home, tmp_path, database, options):
    no_sources = {"ODBCSYSINI": "/nonexistent", "ODBCINI": "/nonexistent/odbc.ini"}
    for log in [[], ["/logfile=run.log"]]:
        result = run("tabrex", "sql", database, "select 1", *options, *log, env=no_sources)
        assert result.returncode == 200
        shown = result.stderr + outcome(home)
        if log:
            shown += (tmp_path / "run.log").read_bytes()
        assert b"ERROR #56: Error opening datasource 'ODBC;DSN=nowhere" in shown
        assert b"hun" not in shown and b"ter2" not in shown


def test_a_file_never_gets_a_connect_string(run, example):
    result = run("tabrex", "sql", "example.db", "delete * from groups", "/user=sa", "/pass=x")
    assert result.returncode == 0
    assert count_rows(example) == 0


def test_log_file_takes_the_messages(run, tmp_path, example):
    log = tmp_path / "run.log"
    log.write_bytes(b"earlier\n")
    result = run("tabrex", "sql", "example.db", "delete from nowhere", "/logfile=run.log")
    assert result.stdout == b""
    text = log.read_bytes()
    assert text.startswith(b"earlier\nERROR #200: DAO#")


def test_failed_statement_inside_run_transaction_rolls_back_once(run, example):
    result = run("tabrex", "sql", "example.db", "insert into groups values (1, 'again')",
                 "/txns")
    assert result.stderr.count(b"ERROR #") == 1
    assert result.stderr.startswith(b"ERROR #200: DAO#")
    assert count_rows(example) == 3
    ok = run("tabrex", "sql", "example.db", "insert into groups values (4, 'four')", "/tx=all")
    assert ok.returncode == 0
    assert count_rows(example) == 4


def test_unknown_options_are_refused_before_anything_runs(run, example, tmp_path):
    before = count_rows(example)
    cases = [
        ("sql", "example.db", "delete * from groups", "/whatever=1"),
        ("output", "example.db", "groups", "/o=out.csv", "/formt=pipe"),
        ("output", "example.db", "groups", "/nosuch"),
    ]
    for args in cases:
        result = run("tabrex", *args)
        assert (result.returncode, result.stderr) == (
            19, f"ERROR #19: Unknown option '{args[-1]}'.\n".encode()), args
    assert count_rows(example) == before
    assert not (tmp_path / "out.csv").exists()
    # Every spelling of a known option, negations included, still passes.
    ok = run("tabrex", "output", "example.db", "groups", "/f=pipe", "/nonames", "-!tail", "/ig")
    assert ok.returncode == 0, ok.stdout


def test_output_that_cannot_be_written_fails_with_42(run, home, example, tmp_path):
    result = run("tabrex", "output", "example.db", "groups", "/o=/dev/full")
    assert result.returncode == 42
    message = b"ERROR #42: Output could not be written to file '/dev/full' (28)."
    assert result.stderr == message + b"\n"
    assert outcome(home) == message + b"\0"

    # A reader that has gone away: the run still ends with its message number.
    reader, writer = os.pipe()
    os.close(reader)
    env = dict(os.environ, QUARTET_HOME=str(home))
    code = subprocess.run([str(BIN / "tabrex"), "output", "example.db", "groups"], stdout=writer,
                          env=env, cwd=tmp_path, timeout=60).returncode
    os.close(writer)
    assert code == 42
