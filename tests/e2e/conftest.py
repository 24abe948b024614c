"""Shared fixtures: the built programs, a scratch Quartet home for each test, and one PostgreSQL
server for the run."""
import os
import resource
import sqlite3
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from odbc_env import PostgresServer  # noqa: E402

BIN = Path(os.environ.get("QUARTET_BIN", Path(__file__).resolve().parents[2] / "build/release/bin"))

_ran = []
_skipped = []


def pytest_runtest_logreport(report):
    ran = report.when == "call" and (report.passed or hasattr(report, "wasxfail"))
    if ran or report.failed:
        _ran.append(report.nodeid)
    if report.skipped and not hasattr(report, "wasxfail"):
        _skipped.append(report.nodeid)


def pytest_sessionfinish(session, exitstatus):
    """A file in which a test was skipped (material or a peer absent) and none failed exits as
    one that collected none (5), which CTest shows as skipped rather than passed; -rs names the
    skipped tests and why."""
    if exitstatus == pytest.ExitCode.OK and session.testscollected and (_skipped or not _ran):
        session.exitstatus = pytest.ExitCode.NO_TESTS_COLLECTED


@pytest.fixture(scope="session")
def postgres():
    """A PostgreSQL server on loopback (tests/support/odbc_env.py), started on first use and
    removed at the end; each test makes the tables it uses."""
    with PostgresServer() as server:
        yield server


@pytest.fixture
def home(tmp_path, monkeypatch):
    """A fresh, empty Quartet home; the settings store lives there."""
    path = tmp_path / "home"
    monkeypatch.setenv("QUARTET_HOME", str(path))
    return path


def sqlite_rows(path, sql, texts=bytes):
    """The rows sql selects from the SQLite file at path, texts as `texts` makes them."""
    con = sqlite3.connect(path)
    con.text_factory = texts
    try:
        return con.execute(sql).fetchall()
    finally:
        con.close()


def refuse_value_writes(home):
    """From now on the settings store in home opens and takes keys, but writes and deletes no
    value: what a tool records of its outcome is refused."""
    with sqlite3.connect(home / "registry.db") as db:
        for event in ("INSERT", "UPDATE", "DELETE"):
            db.execute(f"CREATE TRIGGER refuse_{event} BEFORE {event} ON vals "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")


@pytest.fixture
def run(home, tmp_path):
    """run(program, *args, input=b"") -> CompletedProcess with bytes stdout and stderr."""

    def runner(program, *args, input=b"", env=None, cwd=None, timeout=60):
        full_env = dict(os.environ)
        full_env["QUARTET_HOME"] = str(home)
        if env:
            full_env.update(env)
        if "ODBCINI" in full_env:
            # The SQLite ODBC driver leaks and is unloaded before the leak check runs, so its
            # leaks cannot be told from ours: leak checks stay with the non-ODBC runs.
            full_env["ASAN_OPTIONS"] = full_env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        return subprocess.run([str(BIN / program), *map(str, args)], input=input,
                              capture_output=True, env=full_env, cwd=cwd or tmp_path,
                              timeout=timeout)

    return runner


@pytest.fixture
def run_limited(home, tmp_path):
    """run_limited(megabytes, program, *args, stdin=path): run() under an address-space limit.

    Sanitized builds reserve far more address space than any such limit, so they run without.
    """

    def runner(megabytes, program, *args, stdin=None):
        def limit():
            size = megabytes << 20
            resource.setrlimit(resource.RLIMIT_AS, (size, size))

        sanitized = b"__asan_init" in (BIN / program).read_bytes()
        source = os.open(stdin, os.O_RDONLY) if stdin else subprocess.DEVNULL
        try:
            return subprocess.run([str(BIN / program), *map(str, args)], stdin=source,
                                  capture_output=True, cwd=tmp_path, timeout=60,
                                  env={**os.environ, "QUARTET_HOME": str(home)},
                                  preexec_fn=None if sanitized else limit)
        finally:
            if stdin:
                os.close(source)

    return runner
