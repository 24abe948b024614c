"""The tabrex examples of the README, run as written and in order from an empty folder, with an
ODBC data source "payroll" on a scratch PostgreSQL server, which PGHOST, PGPORT and PGUSER name
for the URIs."""
import lzma
import os
import re
import sqlite3
import subprocess
import sys
import warnings
from pathlib import Path

from conftest import BIN

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from odbc_env import postgres_dsn, write_odbc_ini  # noqa: E402

ROOT = Path(os.environ.get("QUARTET_SOURCE_DIR", Path(__file__).resolve().parents[2]))
README = ROOT / "README.md"
# The Jet examples read Microsoft's sample database, which a reader brings along.
NWIND = Path(os.environ.get("QUARTET_SHARED", ROOT.parent / "shared")) / "data/jet/nwind.mdb.xz"
# libmdbsql leaks the values of each WHERE clause; its suppression needs a full unwind.
JET_LEAKS = {"LSAN_OPTIONS": f"suppressions={ROOT / 'tests/lsan.supp'}:print_suppressions=0:"
                             "fast_unwind_on_malloc=0"}


def tabrex_blocks():
    text = README.read_text()
    section = re.search(r"^## tabrex\n(.*?)^## ", text, re.S | re.M).group(1)
    return re.findall(r"^```sh\n(.*?)^```", section, re.S | re.M)


def test_examples_run_as_written(postgres, tmp_path, home):
    folder = tmp_path / "empty"
    folder.mkdir()
    env = {**os.environ, "QUARTET_HOME": str(home), "PATH": f"{BIN}:{os.environ['PATH']}",
           **write_odbc_ini(tmp_path / "odbc", {"payroll": postgres_dsn(postgres)}),
           "PGHOST": postgres.host, "PGPORT": str(postgres.port), "PGUSER": postgres.user}
    blocks = tabrex_blocks()
    assert len(blocks) >= 4
    if NWIND.exists():
        (folder / "nwind.mdb").write_bytes(lzma.decompress(NWIND.read_bytes()))
    else:
        warnings.warn(f"{NWIND} is missing: the examples that read nwind.mdb are left out")
    for block in blocks:
        for line in block.splitlines():
            if "nwind" in line and not NWIND.exists():
                continue
            done = subprocess.run(["bash", "-euo", "pipefail", "-c", line], cwd=folder,
                                  env={**env, **JET_LEAKS} if "nwind" in line else env,
                                  capture_output=True, timeout=60)
            assert done.returncode == 0, (line, done.stdout, done.stderr)
            assert b"ERROR #" not in done.stdout, (line, done.stdout)

    def table(db, sql):
        con = sqlite3.connect(folder / db)
        try:
            return con.execute(sql).fetchall()
        finally:
            con.close()

    groups = [(1, "Admins"), (2, "O'Neil")]
    assert table("example.db", "SELECT id, name FROM groups ORDER BY id") == groups
    assert table("copy.db", "SELECT id, name FROM groups ORDER BY id") == groups
    assert table("copy.db", "SELECT * FROM members") == [(1, 1, "Ada")]
    assert table("copy.db", "SELECT * FROM staging") == [(1, 1, "Ada")]
    if NWIND.exists():
        assert table("copy.db", "SELECT count(*) FROM Customers") == [(91,)]
    assert postgres.psql("SELECT name, dept, pay FROM staff ORDER BY pay") == (
        "Admins|ops|100\nO'Neil|ops|200\n")
