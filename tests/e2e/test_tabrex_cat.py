"""CAT files: several transfers in one file, written by output and read back by input."""
import re
import sqlite3

import pytest

TABLES = """CREATE TABLE a (id INTEGER PRIMARY KEY, name TEXT);
            CREATE TABLE b (k TEXT, v REAL, note TEXT);"""


def make_db(path, script):
    con = sqlite3.connect(path)
    con.executescript(script)
    con.commit()
    con.close()
    return path


def dump(path):
    con = sqlite3.connect(path)
    con.text_factory = bytes
    try:
        return [con.execute(f"SELECT * FROM {t} ORDER BY 1, 2").fetchall() for t in ("a", "b")]
    finally:
        con.close()


@pytest.fixture
def source(tmp_path):
    return make_db(tmp_path / "src.db", TABLES + """
        INSERT INTO a VALUES (1, 'x;y'), (2, 'O''Neil'), (3, '--');
        INSERT INTO b VALUES ('p', 1.5, 'line' || char(10) || 'two'), (NULL, 2, ''),
                             ('tab' || char(9), -3, NULL);""")


@pytest.fixture
def target(tmp_path):
    return make_db(tmp_path / "dst.db", TABLES)


def test_two_queries_make_two_sections(run, source, tmp_path):
    result = run("tabrex", "output", source.name, "/q=select id, name from a where id < 3;b",
                 "/nonames", "/format=pipe")
    assert result.returncode == 0
    text = result.stdout
    delimiter = re.match(rb"INPUT\r\nMULTIDELIM=(--[!-~]{70})\r\n", text).group(1)
    # The second header is whole: each section's format is guessed anew without FORMAT.
    assert text == (b"INPUT\r\nMULTIDELIM=" + delimiter + b"\r\nFORMAT=ESC\r\nCOLDELIM=|\r\n"
                    b"NONAMES\r\nNOUPDATE\r\nQUERY=a\r\n\r\n1|x;y\r\n2|O'Neil\r\n" + delimiter +
                    b"\r\nINPUT\r\nMULTIDELIM=" + delimiter + b"\r\nFORMAT=ESC\r\nNOUPDATE\r\n"
                    b"QUERY=b\r\n\r\np|1.5|line\\ntwo\r\n|2|\r\ntab\\11|-3|\r\n" + delimiter +
                    b"\r\n")


def test_second_csv_header_is_shortened(run, source):
    text = run("tabrex", "output", source.name, "/q=a;b").stdout
    delimiter = text.split(b"\r\n")[1][len(b"MULTIDELIM="):]
    assert text.startswith(b"INPUT\r\nMULTIDELIM=" + delimiter + b"\r\nNOUPDATE\r\nQUERY=a\r\n\r\n")
    assert b"\r\n" + delimiter + b"\r\nINPUT\r\nQUERY=b\r\n\r\n" in text


def test_delimiters_differ_from_run_to_run(run, source):
    first = run("tabrex", "output", source.name, "/q=a;b").stdout.split(b"\r\n")[1]
    second = run("tabrex", "output", source.name, "/q=a;b").stdout.split(b"\r\n")[1]
    assert first != second


@pytest.mark.parametrize("options", [[], ["/format=tabbed"], ["/format=escaped"],
                                     ["/format=pipe", "/nonames"], ["/m=\\n-- end"]])
def test_round_trip(run, source, target, options):
    if not any(o in options for o in ("/format=escaped", "/format=pipe")):
        # A csv body cannot carry line ends.
        make_db(source, "UPDATE b SET note = 'line two' WHERE k = 'p'")
    else:
        # Escaped text writes nothing for an empty text, which reads back as no value.
        make_db(source, "UPDATE b SET note = NULL WHERE note = ''")
    out = run("tabrex", "output", source.name, "/q=a;b", *options, "/o=all.cat")
    assert (out.returncode, out.stdout) == (0, b"")
    back = run("tabrex", "input", target.name, "all.cat")
    assert (back.returncode, back.stdout) == (0, b"")
    assert dump(target) == dump(source)


@pytest.mark.parametrize("spec", ["k:6,v:10,note:10", "6,10-,10"])
def test_fixed_sections_round_trip(run, source, target, spec):
    make_db(source, "UPDATE b SET note = 'line two' WHERE k = 'p'; UPDATE b SET k = 'tab' "
                    "WHERE v = -3; UPDATE b SET note = NULL WHERE note = ''; DELETE FROM a")
    out = run("tabrex", "output", source.name, "/q=b", "/m=;;", f"/fixed={spec}", "/o=all.cat")
    assert out.returncode == 0
    back = run("tabrex", "input", target.name, "all.cat")
    assert (back.returncode, back.stdout) == (0, b"")
    assert dump(target) == dump(source)


def write(tmp_path, text):
    (tmp_path / "in.cat").write_bytes(text)
    return "in.cat"


def test_header_changes_carry_over_and_unknown_sections_are_skipped(run, target, tmp_path):
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\nCOLDELIM=\\t\r\nQUERY=a\r\n\r\n"
                          b"id\tname\r\n1\tone\r\n;;\r\n"
                          b"\r\nREPORT\r\nQUERY=a\r\n\r\nid\tname\r\n9\tnine\r\n;;\r\n"
                          b"INPUT\r\nQUERY=b\r\n\r\nk\tv\r\nq\t2.5\r\n;;\r\n"
                          b"SQL\r\n\r\nupdate a set name = 'uno'\r\n;;\r\n")
    result = run("tabrex", "input", target.name, cat)
    assert (result.returncode, result.stdout) == (0, b"")
    assert dump(target) == [[(1, b"uno")], [(b"q", 2.5, None)]]


def test_delimiter_in_the_middle_of_a_line(run, target, tmp_path):
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=@@\r\nQUERY=a\r\n\r\nid,name\r\n1,one\r\n"
                          b"2,two@@INPUT\r\nQUERY=b\r\n\r\nk\r\nz\r\n")
    result = run("tabrex", "input", target.name, cat)
    assert (result.returncode, result.stdout) == (0, b"")
    assert dump(target) == [[(1, b"one"), (2, b"two")], [(b"z", None, None)]]


@pytest.mark.parametrize("lines, ok", [(31, True), (32, False)])
def test_header_line_limit(run, target, tmp_path, lines, ok):
    header = b"".join(b"TAIL=0\r\n" for _ in range(lines - 2)) + b"QUERY=a\r\n"
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\n" + header + b"\r\nid\r\n5\r\n;;\r\n")
    result = run("tabrex", "input", target.name, cat)
    if ok:
        assert (result.returncode, result.stdout) == (0, b"")
    else:
        assert result.returncode == 38
        assert result.stdout == b"ERROR #33: CAT Section 1.\nERROR #38: CAT file has too many " \
                                b"headers.\n"


# Nine lines: eight line ends and the empty line after the last.
@pytest.mark.parametrize("declared, code", [(8, 0), (9, 0), (7, 85), (10, 85)])
def test_line_count(run, target, tmp_path, declared, code):
    body = b"INPUT\r\nMULTIDELIM=;;\r\nQUERY=a\r\n\r\nid\r\n5\r\n;;\r\n\r\n"
    cat = write(tmp_path, b"linecount=%d\r\n" % declared + body)
    result = run("tabrex", "input", target.name, cat)
    assert result.returncode == code
    if code:
        assert result.stdout == b"ERROR #85: 9 input lines were found, but file should have " \
                                b"%d lines.\n" % declared


def test_secure_session_imports_only_into_the_renamed_tables(run, target, tmp_path):
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\nQUERY=b\r\n\r\nid,name\r\n7,seven\r\n;;\r\n"
                          b"SQL\r\n\r\ndelete from a\r\n;;\r\n"
                          b"OUTPUT\r\nO=stolen.txt\r\n\r\na\r\n;;\r\n"
                          b"INPUT\r\nQUERY=b\r\n\r\nk\r\nz\r\n;;\r\n")
    make_db(target, "INSERT INTO a VALUES (1, 'kept')")
    result = run("tabrex", "input", target.name, cat, "/validate", "/rename=a")
    assert result.returncode == 82
    assert result.stdout == (b"ERROR #62: SQL command is not valid in a secure session.\n"
                             b"ERROR #47: Output command is not valid in a secure session.\n"
                             b"ERROR #33: CAT Section 4.\nERROR #82: Input secure has too many "
                             b"input sections for the /rename switch: %1.\n")
    assert dump(target) == [[(1, b"kept"), (7, b"seven")], []]
    assert not (tmp_path / "stolen.txt").exists()
    assert run("tabrex", "input", target.name, cat, "/validate").stdout == \
        b"ERROR #81: Input secure cannot have cat file without the /rename switch: %1\n"


def test_secure_session_refuses_a_cat_body_inside_a_section(run, target, tmp_path):
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\nFORMAT=CAT\r\n\r\n"
                          b"INPUT\r\nRENAME=b\r\n\r\nk\r\nz\r\n;;\r\n")
    result = run("tabrex", "input", target.name, cat, "/validate", "/rename=a")
    assert result.stdout.startswith(b"ERROR #33: CAT Section 1.\nERROR #27: ")
    assert dump(target) == [[], []]


def test_truncated_file_and_missing_delimiter(run, target, tmp_path):
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\nQUERY=a\r\n\r\nid,name\r\n1,one\r\n2,tw")
    result = run("tabrex", "input", target.name, cat)
    assert (result.returncode, result.stdout) == (0, b"")
    assert dump(target) == [[(1, b"one"), (2, b"tw")], []]
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\nQUERY")
    result = run("tabrex", "input", target.name, cat)
    assert result.returncode == 30
    assert result.stdout == b"ERROR #33: CAT Section 1.\nERROR #30: Input file 'in.cat' is empty\n"
