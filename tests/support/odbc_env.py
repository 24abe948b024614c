"""Real ODBC data sources for tests: a PostgreSQL server on loopback and DSNs in a private odbc.ini.

Python tests:

    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
    from odbc_env import PostgresServer, write_odbc_ini, postgres_dsn, sqlite_dsn

    with PostgresServer() as pg:          # initdb + start; stop + remove on exit
        env = write_odbc_ini(tmp_path / "odbc", {"pgdsn": postgres_dsn(pg),
                                                 "litedsn": sqlite_dsn(tmp_path / "x.db")})
        pg.psql("CREATE TABLE groups(id integer PRIMARY KEY, name text)")
        run("tabrex", "sql", "pgdsn", "delete * from groups", env=env)

`env` holds ODBCSYSINI and ODBCINI; pass it to the program under test. The server runs as an
unprivileged user when the tests run as root (PostgreSQL refuses root), listens on 127.0.0.1 and
a socket in its own directory, on a free port, with trust authentication (user "postgres",
database "postgres"), 8-bit text (SQL_ASCII). Its DSN asks for statement-level rollback, so that a
failing statement does not void the rest of a transaction, and for booleans as bits (they read
as -1 and 0, not as the characters 1 and 0).

Other languages (the C++ tests) run this file as a program:

    python3 odbc_env.py start DIR [SQLITE_FILE]   # a server; DIR/odbc/odbc.ini with DSNs
                                                  # quartet_pg and quartet_sqlite; prints
                                                  # ODBCSYSINI=..., ODBCINI=..., PGPORT=...
    python3 odbc_env.py stop DIR
"""
import glob
import os
import shutil
import socket
import subprocess
import sys
import tempfile
from pathlib import Path

PG_BIN = Path(sorted(glob.glob("/usr/lib/postgresql/*/bin"))[-1]) if glob.glob(
    "/usr/lib/postgresql/*/bin") else None


def _driver(name):
    found = glob.glob(f"/usr/lib/*/odbc/{name}") + glob.glob(f"/usr/lib/odbc/{name}")
    return found[0] if found else name


DRIVERS = {
    "PostgreSQL": _driver("psqlodbca.so"),
    "SQLite3": _driver("libsqlite3odbc.so"),
    "MDBTools": _driver("libmdbodbc.so"),
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _as_server_user():
    return ["runuser", "-u", "nobody", "--"] if os.geteuid() == 0 else []


class PostgresServer:
    """A throw-away PostgreSQL cluster in a new directory under /tmp (removed by stop); /tmp
    rather than the test's own directory, which the server's user may not be able to enter."""

    def __init__(self, base=None):
        self.base = Path(base) if base else Path(tempfile.mkdtemp(prefix="quartet-pg-"))
        self.data = self.base / "data"
        self.socket_dir = self.base / "sock"
        self.port = None
        self.host = "127.0.0.1"
        self.user = "postgres"
        self.database = "postgres"

    def start(self):
        self.base.mkdir(parents=True, exist_ok=True)
        self.socket_dir.mkdir(exist_ok=True)
        if os.geteuid() == 0:
            os.chmod(self.base, 0o755)
            for path in (self.base, self.socket_dir):
                shutil.chown(path, "nobody", "nogroup")
        runner = _as_server_user()
        subprocess.run(runner + [str(PG_BIN / "initdb"), "-D", str(self.data), "-U", self.user,
                                 "-A", "trust", "-E", "SQL_ASCII", "--locale=C", "--no-sync"],
                       check=True, capture_output=True, cwd=self.base)
        for _ in range(5):
            self.port = free_port()
            options = (f"-p {self.port} -k {self.socket_dir} -c listen_addresses=127.0.0.1 "
                       "-c fsync=off -c synchronous_commit=off -c full_page_writes=off "
                       "-c max_connections=20 -c shared_buffers=16MB")
            started = subprocess.run(
                runner + [str(PG_BIN / "pg_ctl"), "-D", str(self.data), "-l",
                          str(self.base / "server.log"), "-o", options, "-w", "-t", "30",
                          "start"], capture_output=True, cwd=self.base)
            if started.returncode == 0:
                (self.base / "port").write_text(str(self.port))
                return self
        raise RuntimeError("PostgreSQL did not start: " + (self.base / "server.log").read_text())

    def stop(self):
        if self.data.exists():
            subprocess.run(_as_server_user() + [str(PG_BIN / "pg_ctl"), "-D", str(self.data),
                                                "-m", "immediate", "-w", "stop"],
                           capture_output=True, cwd=self.base)
        shutil.rmtree(self.base, ignore_errors=True)

    def psql(self, sql):
        """Runs SQL through psql; returns its unaligned output (fields split by '|'). SQL given as
        bytes goes in as 8-bit text on psql's input, and the output comes back as bytes."""
        raw = isinstance(sql, bytes)
        command = ["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h",
                   str(self.socket_dir), "-p", str(self.port), "-U", self.user, "-d", self.database]
        result = subprocess.run(command + ([] if raw else ["-c", sql]),
                                input=sql if raw else None, check=True, capture_output=True)
        return result.stdout if raw else result.stdout.decode()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def postgres_dsn(server):
    return {"Driver": "PostgreSQL", "Servername": server.host, "Port": str(server.port),
            "Database": server.database, "Username": server.user, "Protocol": "7.4-2",
            "BoolsAsChar": "0"}


def sqlite_dsn(path):
    return {"Driver": "SQLite3", "Database": str(path)}


def write_odbc_ini(directory, dsns):
    """Writes odbcinst.ini and odbc.ini into `directory`; returns the environment to use them."""
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    with open(directory / "odbcinst.ini", "w") as f:
        for name, path in DRIVERS.items():
            f.write(f"[{name}]\nDriver={path}\n\n")
    with open(directory / "odbc.ini", "w") as f:
        for name, entries in dsns.items():
            f.write(f"[{name}]\n" + "".join(f"{k}={v}\n" for k, v in entries.items()) + "\n")
    return {"ODBCSYSINI": str(directory), "ODBCINI": str(directory / "odbc.ini")}


def main(argv):
    if len(argv) >= 3 and argv[1] == "start":
        base = Path(argv[2])
        server = PostgresServer().start()
        (base / "pg_base").write_text(str(server.base))
        sqlite_file = argv[3] if len(argv) > 3 else str(base / "odbc.db")
        env = write_odbc_ini(base / "odbc", {"quartet_pg": postgres_dsn(server),
                                             "quartet_sqlite": sqlite_dsn(sqlite_file)})
        env["PGPORT"] = str(server.port)
        env["PGHOST"] = str(server.socket_dir)
        for key, value in env.items():
            print(f"{key}={value}")
        return 0
    if len(argv) == 3 and argv[1] == "stop":
        record = Path(argv[2]) / "pg_base"
        if record.exists():
            PostgresServer(record.read_text()).stop()
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
