"""tabrex under endless input and on a full disk: a numbered message and its exit code, never a
hang, a crash or a database that readers cannot open."""
import os
import re
import resource
import sqlite3
import subprocess

import pytest

from conftest import BIN

SANITIZED = "sanitize" in str(BIN)


def address_space_limit():
    # The sanitizers reserve far more address space than 2 GB; their build runs unlimited.
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))


def tabrex(home, cwd, *args, stdin):
    return subprocess.run([str(BIN / "tabrex"), *args], stdin=stdin, capture_output=True,
                          cwd=cwd, env={**os.environ, "QUARTET_HOME": str(home)},
                          preexec_fn=address_space_limit, timeout=120)


def make_table(path, rows=()):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")
    con.executemany("INSERT INTO t VALUES (?, ?)", rows)
    con.commit()
    con.close()


TOO_LONG_LINE = b"ERROR #35: Input line %d is longer than 67108864 bytes.\n"
TOO_LONG_TEXT = b"ERROR #39: Input text is longer than 67108864 bytes.\n"


@pytest.mark.parametrize("args, prefix, number, message", [
    (("input", "w.db", "/table=t"), b"", 35, TOO_LONG_LINE % 1),
    (("input", "w.db", "/table=t", "/ignore"), b"id,v\n1,a\n", 35, TOO_LONG_LINE % 3),
    (("sql", "w.db"), b"", 39, TOO_LONG_TEXT),
    (("output", "w.db"), b"", 39, TOO_LONG_TEXT),
    # A CAT section cannot be skipped past such a line: the whole input ends.
    (("input", "w.db", "/ignore"), b"INPUT\nQUERY=t\n\nid,v\n1,\"", 35,
     b"ERROR #33: CAT Section 1.\n" + TOO_LONG_LINE % 2),
])
def test_endless_line_ends_the_run(home, tmp_path, args, prefix, number, message):
    make_table(tmp_path / "w.db")
    feed = subprocess.Popen(["sh", "-c", 'printf "%s" "$0"; cat /dev/zero', prefix],
                            stdout=subprocess.PIPE)
    result = tabrex(home, tmp_path, *args, stdin=feed.stdout)
    feed.stdout.close()
    feed.kill()
    feed.wait()
    assert (result.returncode, result.stderr) == (number, message)


def test_quoted_value_that_never_closes_stops_at_the_limit(home, tmp_path):
    make_table(tmp_path / "w.db")
    feed = subprocess.Popen(["sh", "-c", 'printf \'id,v\\n1,"\'; exec yes "$0"', "y" * 1023],
                            stdout=subprocess.PIPE)
    result = tabrex(home, tmp_path, "input", "w.db", "/table=t", stdin=feed.stdout)
    feed.stdout.close()
    feed.kill()
    feed.wait()
    # 1024 bytes a line with its line feed, 1027 in line 2: past 2**26 in line 2**16 + 1.
    assert (result.returncode, result.stderr) == (35, TOO_LONG_LINE % ((1 << 16) + 1))


@pytest.fixture
def full_disk(tmp_path):
    """A 2 MB tmpfs, mounted for the test (root only; skipped where mounting is refused)."""
    disk = tmp_path / "disk"
    disk.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", str(disk)],
                             capture_output=True)
    if mounted.returncode != 0:
        pytest.skip("cannot mount a 2 MB tmpfs here: " + mounted.stderr.decode().strip())
    yield disk
    subprocess.run(["umount", str(disk)], check=True)


def import_onto_full_disk(home, tmp_path, disk, *options):
    make_table(disk / "w.db", [(1, "before"), (2, "before too")])
    rows = b"".join(b"%d,%s\n" % (i, b"x" * 40) for i in range(10, 200000))
    (tmp_path / "big.csv").write_bytes(b"id,v\n" + rows)
    result = tabrex(home, disk, "input", "w.db", "/in=" + str(tmp_path / "big.csv"), "/table=t",
                    *options, stdin=subprocess.DEVNULL)
    assert result.returncode == 200
    assert sorted(os.listdir(disk)) == ["w.db"]
    # A read-only reader could not play back a journal left behind.
    peer = subprocess.run(["sqlite3", "-readonly", str(disk / "w.db"),
                           "SELECT count(*) FROM t; SELECT id, v FROM t WHERE id < 3"],
                          capture_output=True)
    assert peer.returncode == 0
    count, *first = peer.stdout.decode().splitlines()
    assert first == ["1|before", "2|before too"]
    return result.stderr, int(count)


@pytest.mark.parametrize("txns", ["/txns", "/txns=table"])
def test_full_disk_leaves_the_table_as_it_was(home, tmp_path, full_disk, txns):
    message, count = import_onto_full_disk(home, tmp_path, full_disk, txns)
    assert b"Not enough space on disk." in message
    assert count == 2


def test_full_disk_without_a_transaction_names_the_writes_it_lost(home, tmp_path, full_disk):
    message, count = import_onto_full_disk(home, tmp_path, full_disk)
    found = re.search(rb"Input Line (\d+),.* The (\d+) writes since the last commit were rolled "
                      rb"back\.\n$", message, re.S)
    assert found, message
    failing, lost = int(found[1]), int(found[2])
    # Lines 2 to the failing one were tried; the lost writes are the last of them, the failing
    # one among them when the failure came at a commit.
    assert 2 + (failing - 2) - lost <= count <= 2 + (failing - 1) - lost
