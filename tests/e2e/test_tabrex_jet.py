"""tabrex on Jet and ACE files, read through mdbtools, against mdb-export as the independent reader."""
import csv
import hashlib
import io
import lzma
import math
import os
import shutil
import sqlite3
import subprocess
import sys
from datetime import datetime
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from odbc_env import PostgresServer, postgres_dsn, write_odbc_ini  # noqa: E402

ROOT = Path(os.environ.get("QUARTET_SOURCE_DIR", Path(__file__).resolve().parents[2]))
JET = Path(os.environ.get("QUARTET_SHARED", ROOT.parent / "shared")) / "data/jet"

NWIND_TABLES = ["Order Details", "Orders", "Products", "Shippers", "Categories", "Customers",
                "Employees", "Suppliers", "Umsätze"]
GERMAN = ["Alfreds Futterkiste", "Blauer See Delikatessen", "Drachenblut Delikatessen",
          "Frankenversand", "Königlich Essen", "Lehmanns Marktstand", "Morgenstern Gesundkost",
          "Ottilies Käseladen", "QUICK-Stop", "Toms Spezialitäten", "Die Wandernde Kuh"]


@pytest.fixture
def run(run):
    """The shared runner; libmdbsql's own leaks (the values of each WHERE clause) are told apart
    by library name, which only a full unwind through glib's allocator reaches."""
    options = (f"suppressions={ROOT / 'tests/lsan.supp'}:print_suppressions=0:"
               "fast_unwind_on_malloc=0")

    def runner(*args, env=None, **kwargs):
        return run(*args, env={"LSAN_OPTIONS": options, **(env or {})}, **kwargs)

    return runner


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """The Jet files, decompressed into a scratch folder (the originals are never touched)."""
    if not (JET / "nwind.mdb.xz").exists():
        pytest.skip(f"Jet test files not found in {JET}")
    if not shutil.which("mdb-export"):
        pytest.skip("mdb-export (Debian's mdbtools) is not installed")
    folder = tmp_path_factory.mktemp("jet")
    for packed in JET.glob("*.xz"):
        (folder / packed.stem).write_bytes(lzma.decompress(packed.read_bytes()))
    return folder


def mdb_export(path, table, *options):
    return subprocess.run(["mdb-export", "-T", "%Y-%m-%d %H:%M:%S", *options, str(path), table],
                          check=True, capture_output=True).stdout


def rows(data):
    # Pictures are bytes, not UTF-8: they pass undecoded (and are compared in escaped form).
    text = data.decode(errors="surrogateescape")
    return list(csv.reader(io.StringIO(text, newline="")))


def value(text):
    """A csv value as what it means: a number, a moment, or the text."""
    try:
        return float(text)
    except ValueError:
        pass
    for form in ("%Y-%m-%d %H:%M:%S", "%Y-%m-%d"):
        try:
            return datetime.strptime(text, form)
        except ValueError:
            pass
    return text


def close(a, b):
    # mdb-export prints singles with nine digits (0.15000001), tabrex as written (0.15).
    if isinstance(a, float) and isinstance(b, float):
        return math.isclose(a, b, rel_tol=1e-7, abs_tol=1e-12)
    return a == b


def same_table(ours, theirs, skip=()):
    """Rows equal value by value; booleans (ours -1 and 0, theirs 1 and 0) as truth values."""
    assert ours[0] == theirs[0]
    assert len(ours) == len(theirs)
    for column in range(len(ours[0])):
        if ours[0][column] in skip:
            continue
        mine = [row[column] for row in ours[1:]]
        other = [row[column] for row in theirs[1:]]
        if set(mine) <= {"-1", "0"} and set(other) <= {"1", "0"}:
            mine = [v != "0" for v in mine]
            other = [v != "0" for v in other]
        else:
            mine, other = [value(v) for v in mine], [value(v) for v in other]
        assert len(mine) == len(other) and all(map(close, mine, other)), ours[0][column]


def tabrex_rows(run, path, table, *options):
    # A path is given relative: one that begins with "/" would read as an option.
    result = run("tabrex", "output", path.name, table, *options, cwd=path.parent)
    assert result.returncode == 0, result.stdout[:300]
    return rows(result.stdout)


@pytest.mark.parametrize("table", NWIND_TABLES)
def test_nwind_tables_as_mdb_export_reads_them(run, files, table):
    same_table(tabrex_rows(run, files / "nwind.mdb", table),
               rows(mdb_export(files / "nwind.mdb", table)), skip={"Picture", "Photo"})


def test_ace_file(run, files):
    path = files / "ASampleDatabase.accdb"
    same_table(tabrex_rows(run, path, "Asset Items"), rows(mdb_export(path, "Asset Items")))


def test_dates_and_line_ends_of_a_jet4_file(run, files):
    path = files / "DateTestDatabase.mdb"
    ours = tabrex_rows(run, path, "[DateTest]")
    theirs = rows(mdb_export(path, "DateTest"))
    # mdbtools cannot print years outside 1900-9998 and writes 1900-01-00 for them; the file
    # holds these days (the texts beside them say so).
    right = {"2": ["9999-01-01"] * 3, "3": ["1898-01-01", "1899-01-01", "1900-01-01"],
             "4": ["0632-01-01", "0633-01-01", "0634-01-01"]}
    for row in theirs[1:]:
        if row[0] in right:
            assert row[1:4] != right[row[0]]
            row[1:4] = right[row[0]]
    same_table(ours, theirs)
    assert ["6", "2021-12-02", "2021-12-02", "2021-12-02", "New line\r\nin field",
            "No new line"] in ours


def unescape(text):
    """The escaped format's value: backslash and up to three octal digits is one byte."""
    out, i, data = bytearray(), 0, text
    named = {ord("n"): 10, ord("r"): 13, ord("t"): 9}
    while i < len(data):
        if data[i] != ord("\\"):
            out.append(data[i])
            i += 1
            continue
        digits = 0
        while digits < 3 and i + 1 + digits < len(data) and 48 <= data[i + 1 + digits] <= 55:
            digits += 1
        if digits:
            out.append(int(data[i + 1:i + 1 + digits], 8))
        else:
            out.append(named.get(data[i + 1], data[i + 1]))
            digits = 1
        i += 1 + digits
    return bytes(out)


@pytest.mark.parametrize("table,memo,ole", [("Employees", "Notes", "Photo"),
                                            ("Categories", "Description", "Picture")])
def test_memo_and_ole_columns_keep_every_byte(run, files, table, memo, ole):
    path = files / "nwind.mdb"
    result = run("tabrex", "output", path.name, table, "/format=escaped", cwd=files)
    assert result.returncode == 0
    lines = result.stdout.split(b"\r\n")
    names = lines[0].decode().split(",")
    ours = [[unescape(v) for v in split_escaped(line)] for line in lines[1:] if line]
    theirs = rows(mdb_export(path, table, "-b", "hex"))
    assert theirs[0] == names and len(ours) == len(theirs) - 1
    m, o = names.index(memo), names.index(ole)
    for mine, other in zip(ours, theirs[1:]):
        assert mine[m].decode() == other[m]
        assert mine[o].hex().upper() == other[o].upper()
        assert len(mine[o]) > 1000


def split_escaped(line):
    """Fields of an escaped row: commas not behind a backslash."""
    fields, current, i = [], bytearray(), 0
    while i < len(line):
        if line[i] == ord("\\") and i + 1 < len(line):
            current += line[i:i + 2]
            i += 2
        elif line[i] == ord(","):
            fields.append(bytes(current))
            current = bytearray()
            i += 1
        else:
            current.append(line[i])
            i += 1
    fields.append(bytes(current))
    return fields


def test_query_with_where(run, files):
    ours = tabrex_rows(run, files / "nwind.mdb",
                       "/q=select CompanyName from Customers where Country = 'Germany'")
    assert ours == [["CompanyName"]] + [[name] for name in GERMAN]


@pytest.mark.parametrize("query,why", [
    ("select CompanyName from Customers order by CompanyName", "syntax error"),
    ("select * from NoSuchTable", "NoSuchTable is not a table"),
    ("Invoices", "The stored query 'Invoices' cannot be run"),
    ("Nope", "The table or query 'Nope' cannot be found"),
    # A sound file, not a damaged one: the library compares no values of these types.
    ("select * from Products where UnitPrice > 10",
     "cannot run (the reader cannot test a condition on a column of type Currency)"),
    ("select * from Employees where Photo = 'x'", "on a column of type OLE Object"),
])
def test_queries_the_library_cannot_answer(run, files, query, why):
    result = run("tabrex", "output", "nwind.mdb", f"/q={query}", cwd=files)
    lines = result.stderr.decode().splitlines()
    assert lines[0].startswith("ERROR #44: Output query ")
    assert lines[1].startswith("ERROR #200: DAO#-21468") and why in lines[1]
    # Nothing but the two messages: the library's own complaints never get through.
    assert result.returncode == 200 and len(lines) == 2 and result.stdout == b""


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


@pytest.mark.parametrize("args", [
    ["sql", "nwind.mdb", "delete * from Shippers"],
    ["input", "nwind.mdb", "/table=Shippers", "rows.csv"],
    ["input", "nwind.mdb", "/table=Shippers", "/update", "rows.csv"],
    ["input", "nwind.mdb", "shippers.cat"],
])
def test_writes_are_refused_and_the_file_stays_as_it_was(run, files, tmp_path, args):
    shutil.copy(files / "nwind.mdb", tmp_path / "nwind.mdb")
    (tmp_path / "rows.csv").write_bytes(b'"ShipperID","CompanyName"\r\n"9","Slow Boat"\r\n')
    exported = run("tabrex", "output", "nwind.mdb", "Shippers", "/m=--", "/o=shippers.cat")
    assert exported.returncode == 0
    before = digest(tmp_path / "nwind.mdb")
    result = run("tabrex", *args)
    assert result.returncode != 0
    assert b"Cannot update. Database or object is read-only." in result.stderr
    assert digest(tmp_path / "nwind.mdb") == before


def flip_every_997th_byte(data):
    for at in range(2048 * 2, len(data), 997):
        data[at] ^= 0x5A
    return data


def set_byte(at, value):
    def change(data):
        data[at] = value
        return data
    return change


@pytest.mark.parametrize("file,table,damage,message", [
    ("nwind.mdb", "Orders", lambda d: d[:len(d) // 2 + 100], "not a whole number of pages"),
    # A catalog row's long value lies past the end.
    ("nwind.mdb", "Orders", lambda d: d[:2048 * 700], "page 18, row 3: a long value lies outside"),
    ("nwind.mdb", "Orders", flip_every_997th_byte, "damaged"),
    ("nwind.mdb", "Orders", set_byte(4, ord("X")), "Unrecognized database format"),
    # The catalog's map of used pages pointing to a row its page lacks: the library would
    # read through a map it never found.
    ("nwind.mdb", "Shippers", set_byte(2048 * 2 + 0x23, 200), "page 2: a usage map's row is missing"),
])
def test_damaged_files_give_a_message(run, files, tmp_path, file, table, damage, message):
    (tmp_path / "bad.mdb").write_bytes(bytes(damage(bytearray((files / file).read_bytes()))))
    result = run("tabrex", "output", "bad.mdb", table, timeout=30)
    assert result.returncode == 200
    assert result.stderr.startswith(b"ERROR #") and message.encode() in result.stderr
    assert b"ERROR #" not in result.stdout


@pytest.mark.parametrize("file,message", [
    ("catalog_map_row_missing.mdb", "page 2: a usage map's row is missing"),
    ("catalog_property_overrun.mdb", "page 17, row 3: a long value lies outside the file"),
    ("catalog_column_of_unknown_type.mdb", "page 17, row 0: its variable-length values overrun"),
    ("catalog_property_named_twice.accdb", "row 33 of its catalog (a property is named twice)"),
])
def test_files_that_made_the_library_fault(run, tmp_path, file, message):
    # Found by fuzzing: the library read through a map it never found, past the end of a
    # property record and off a catalog row, and lost a property named twice with its memory;
    # the rows are refused before it reads them.
    shutil.copy(ROOT / "fuzz/jet_file/corpus" / file, tmp_path / "bad.mdb")
    result = run("tabrex", "output", "bad.mdb", "Shippers", timeout=30)
    assert result.returncode == 200
    assert all(line.startswith(b"ERROR #") for line in result.stderr.splitlines())
    assert message.encode() in result.stderr


def test_a_where_over_a_damaged_row_is_refused(run, tmp_path):
    # Found by fuzzing, past every page check: a row of zeros, whose condition the library
    # tested through a null pointer.
    shutil.copy(ROOT / "fuzz/jet_file/corpus/where_over_a_damaged_row.mdb", tmp_path / "bad.mdb")
    result = run("tabrex", "output", "bad.mdb", "/q=select * from DateTest where IDCol > 2",
                 timeout=30)
    assert (result.returncode, result.stderr) == (
        200, b"ERROR #56: Error opening datasource 'bad.mdb'\n"
             b"ERROR #200: DAO#-2146825239, The database 'bad.mdb' is damaged (page 20, row 0: "
             b"its variable-length values overrun it or are out of order).\n")


def test_the_run_a_fault_turns_into_records_the_outcome(run, home):
    # After a fault in the library the process becomes tabrex anew, given the message it ended
    # with, to record the outcome: the faulted process cannot safely write the settings store.
    message = ("ERROR #200: DAO#-2146825239, The database 'bad.mdb' is damaged: the reader "
               "faulted on it.")
    result = run("tabrex", "--record-fault-outcome", message + "\n")
    assert (result.returncode, result.stdout, result.stderr) == (200, b"", b"")
    with sqlite3.connect(home / "registry.db") as db:
        row = db.execute("SELECT data FROM vals WHERE name = 'Error'").fetchone()
    assert bytes(row[0]) == message.encode() + b"\0"


# DateTest's rows lie on page 20; row 2 (IDCol 3) from byte 3875 to 3957 of it, its memo's
# head at 30 bytes in (a value held in the row), its offsets at its end.
ROW = 20 * 4096 + 3875


@pytest.mark.parametrize("damage,query,message", [
    (set_byte(ROW, 0x07), "DateTest", "page 20, row 2: it has more columns than its table"),
    (set_byte(ROW + 82 - 4, 0x60), "DateTest",
     "page 20, row 2: its variable-length values overrun it or are out of order"),
    (set_byte(ROW + 30 + 3, 0xc0), "DateTest", "page 20, row 2: a long value of an unknown kind"),
    (set_byte(ROW + 30 + 3, 0x40), "DateTest",
     "page 20, row 2: a long value lies outside the file or on a page of another kind"),
    # IDCol's number past the table's count of columns: the library found no value for it in
    # any row, and tested the condition through a null pointer.
    (set_byte(18 * 4096 + 0x3f + 5, 0xff), "select * from DateTest where IDCol > 2",
     "page 18: a column's number is past its table's count of columns"),
    # A row that holds fewer columns than its table reads as it is, but a condition on a
    # column it lacks made the library read through a null pointer.
    (set_byte(ROW, 0x04), "select * from DateTest where LongTextCol = 'x'",
     "row 2 of page 20 was written: the row holds no value the reader can find for the column "
     "'LongTextCol'"),
])
def test_damaged_rows_are_refused(run, files, tmp_path, damage, query, message):
    data = damage(bytearray((files / "DateTestDatabase.mdb").read_bytes()))
    (tmp_path / "bad.mdb").write_bytes(bytes(data))
    result = run("tabrex", "output", "bad.mdb", f"/q={query}", timeout=30)
    assert result.returncode == 200
    assert all(line.startswith(b"ERROR #") for line in result.stderr.splitlines())
    assert message.encode() in result.stderr


def test_a_catalog_the_library_loops_on(run, files, tmp_path):
    # One byte in a property record of the catalog: mdbtools would read past the record, and
    # what it found there decided whether it looped for ever (it did in the release build). The
    # record is refused before the library parses it.
    data = bytearray((files / "DateTestDatabase.mdb").read_bytes())
    data[151203] = 0x64
    (tmp_path / "bad.mdb").write_bytes(bytes(data))
    result = run("tabrex", "output", "bad.mdb", "DateTest", timeout=30)
    # The library's own complaints never get through; only numbered messages do.
    assert all(line.startswith(b"ERROR #") for line in result.stderr.splitlines())
    assert result.returncode == 200
    assert b"row 17 of its catalog (a property block overruns its record)" in result.stderr


SCHEMA = {
    "Shippers": "ShipperID integer PRIMARY KEY, CompanyName varchar(40), Phone varchar(24)",
    "Products": "ProductID integer PRIMARY KEY, ProductName varchar(40), SupplierID integer, "
                "CategoryID integer, QuantityPerUnit varchar(20), UnitPrice numeric(19,4), "
                "UnitsInStock smallint, UnitsOnOrder smallint, ReorderLevel smallint, "
                "Discontinued boolean",
    "Orders": "OrderID integer PRIMARY KEY, CustomerID varchar(5), EmployeeID integer, "
              "OrderDate timestamp, RequiredDate timestamp, ShippedDate timestamp, "
              "ShipVia integer, Freight numeric(19,4), ShipName varchar(40), "
              "ShipAddress varchar(60), ShipCity varchar(15), ShipRegion varchar(15), "
              "ShipPostalCode varchar(10), ShipCountry varchar(15)",
}


def normal(row):
    """A stored row in one form for both databases."""
    out = []
    for v in row:
        if isinstance(v, bytes):
            v = v.decode()
        if v in ("t", "f"):
            v = v == "t"
        if isinstance(v, str):
            v = value(v)
        out.append(float(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else v)
    return tuple(out)


def test_cat_file_loads_into_sqlite_and_postgres_alike(run, files, tmp_path):
    shutil.copy(files / "nwind.mdb", tmp_path / "nwind.mdb")
    # Escaped text, as csv cannot carry the line ends inside some addresses.
    result = run("tabrex", "output", "nwind.mdb", ";".join(SCHEMA), "/format=escaped",
                 "/o=nwind.cat")
    assert (result.returncode, result.stdout) == (0, b"")
    lite = tmp_path / "copy.db"
    with sqlite3.connect(lite) as db:
        for name, columns in SCHEMA.items():
            db.execute(f"CREATE TABLE {name} ({columns.replace('boolean', 'BOOLEAN')})")
    result = run("tabrex", "input", lite.name, "nwind.cat")
    assert (result.returncode, result.stdout) == (0, b"")
    with PostgresServer() as pg:
        pg.psql(";".join(f"CREATE TABLE {name} ({columns})" for name, columns in SCHEMA.items()))
        env = write_odbc_ini(tmp_path / "odbc", {"pgdsn": postgres_dsn(pg)})
        result = run("tabrex", "input", "pgdsn", "nwind.cat", env=env)
        assert (result.returncode, result.stdout) == (0, b"")
        for name in SCHEMA:
            with sqlite3.connect(lite) as db:
                stored = [normal(r) for r in db.execute(f"SELECT * FROM {name} ORDER BY 1")]
            text = pg.psql(f"COPY (SELECT * FROM {name} ORDER BY 1) TO STDOUT WITH CSV")
            served = [normal(tuple(None if v == "" else v for v in r))
                      for r in csv.reader(io.StringIO(text))]
            assert len(stored) == len(rows(mdb_export(files / "nwind.mdb", name))) - 1
            assert [tuple(None if v is None or v == "" else v for v in r) for r in stored] == \
                served, name


def test_through_the_mdbtools_odbc_driver(run, files, tmp_path):
    # Capitals in the path and the data source's name: the connect text keeps its case.
    folder = tmp_path / "Jet Data"
    folder.mkdir()
    shutil.copy(files / "nwind.mdb", folder / "NorthWind.mdb")
    env = write_odbc_ini(tmp_path / "odbc", {
        "NorthWind": {"Driver": "MDBTools", "Database": str(folder / "NorthWind.mdb")}})
    query = "/q=select CompanyName from Customers where Country = 'Germany'"
    expected = [["CompanyName"]] + [[name] for name in GERMAN]
    for source in ["NorthWind", f"ODBC;Driver=MDBTools;DBQ={folder / 'NorthWind.mdb'}"]:
        result = run("tabrex", "output", source, query, "/password=CaPiTaLs", env=env)
        assert result.returncode == 0, result.stdout
        assert rows(result.stdout) == expected
        # A table, numbers included (the driver gives integers only as digits).
        result = run("tabrex", "output", source, "Shippers", env=env)
        assert result.returncode == 0, result.stdout
        assert rows(result.stdout) == tabrex_rows(run, files / "nwind.mdb", "Shippers")
