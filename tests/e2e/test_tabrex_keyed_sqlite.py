"""Keyed rows into an SQLite file go as one upsert each where the keys are a unique index: the
same rows and messages as a find and an edit or add per row, which the file's table takes where
a trigger would see the difference."""
import sqlite3

import pytest

SCHEMA = """CREATE TABLE {name} (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, born DATE,
    code TEXT UNIQUE, extra TEXT DEFAULT 'e')"""


def make(path, with_trigger):
    con = sqlite3.connect(path)
    con.execute(SCHEMA.format(name="t"))
    con.execute("CREATE TABLE seen (id INTEGER)")
    if with_trigger:
        con.execute("CREATE TRIGGER t_seen AFTER UPDATE ON t BEGIN "
                    "INSERT INTO seen VALUES (NEW.id); END")
    con.executemany("INSERT INTO t (id, name, n, code) VALUES (?, ?, ?, ?)",
                    [(i, f"old {i}", i, f"o{i}") for i in range(1, 1000)])
    con.commit()
    con.close()


def rows_file(path):
    """Updates and new rows; a key twice; a number that is none; a code another row has."""
    lines = [b"id,name,n,code"]
    for i in range(1, 1500):
        key = i if i % 3 else i * 5
        n = b"many" if i == 700 else b"%d" % (i * 2)
        code = b"o5" if i == 900 else b"c%d" % i
        lines.append(b"%d,new %d,%s,%s" % (key, i, n, code))
    lines.append(b"10,again,1,c10")
    path.write_bytes(b"\r\n".join(lines) + b"\r\n")


@pytest.mark.parametrize("options", [[], ["/ignore"], ["/txns"], ["/update=code", "/ignore"]])
def test_upserts_end_as_finds_and_edits(run, tmp_path, options):
    rows_file(tmp_path / "in.csv")
    seen = {}
    for name, trigger in (("plain.db", False), ("watched.db", True)):
        make(tmp_path / name, trigger)
        keys = [] if any(o.startswith("/update") for o in options) else ["/update"]
        result = run("tabrex", "input", name, "/table=t", *keys, *options, "in.csv")
        con = sqlite3.connect(tmp_path / name)
        seen[name] = (result.returncode, result.stderr,
                      con.execute("SELECT * FROM t ORDER BY rowid").fetchall())
        con.close()
    assert seen["plain.db"] == seen["watched.db"]
    code, messages, rows = seen["plain.db"]
    assert b"ERROR #23: Input Line 701, recordset 't'" in messages
    assert code == (0 if "/ignore" in options else 200)
    by_id = {row[0]: row for row in rows}
    if "/txns" in options:
        assert all(row[1].startswith("old") for row in rows) and len(rows) == 999
    elif "/update=code" not in options:
        assert by_id[1][1] == "new 1"
    if options == ["/ignore"]:
        assert by_id[10][1:3] == ("again", 1) and by_id[4500][1] == "new 900"
