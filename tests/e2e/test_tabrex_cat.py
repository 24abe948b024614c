"""CAT files: several transfers in one file, written by output and read back by input."""
import re
import sqlite3

import pytest
from conftest import sqlite_rows

TABLES = """CREATE TABLE a (id INTEGER PRIMARY KEY, name TEXT);
            CREATE TABLE b (k TEXT, v REAL, note TEXT);"""


def make_db(path, script):
    con = sqlite3.connect(path)
    con.executescript(script)
    con.commit()
    con.close()
    return path


def dump(path):
    return [sqlite_rows(path, f"SELECT * FROM {t} ORDER BY 1, 2") for t in ("a", "b")]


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
        assert result.stderr == b"ERROR #33: CAT Section 1.\nERROR #38: CAT file has too many " \
                                b"headers.\n"


# Nine lines: eight line ends and the empty line after the last.
@pytest.mark.parametrize("declared, code", [(8, 0), (9, 0), (7, 85), (10, 85)])
def test_line_count(run, target, tmp_path, declared, code):
    body = b"INPUT\r\nMULTIDELIM=;;\r\nQUERY=a\r\n\r\nid\r\n5\r\n;;\r\n\r\n"
    cat = write(tmp_path, b"linecount=%d\r\n" % declared + body)
    result = run("tabrex", "input", target.name, cat)
    assert result.returncode == code
    if code:
        assert result.stderr == b"ERROR #85: 9 input lines were found, but file should have " \
                                b"%d lines.\n" % declared


def test_secure_session_imports_only_into_the_renamed_tables(run, target, tmp_path):
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\nQUERY=b\r\n\r\nid,name\r\n7,seven\r\n;;\r\n"
                          b"SQL\r\n\r\ndelete from a\r\n;;\r\n"
                          b"OUTPUT\r\nO=stolen.txt\r\n\r\na\r\n;;\r\n"
                          b"INPUT\r\nQUERY=b\r\n\r\nk\r\nz\r\n;;\r\n")
    make_db(target, "INSERT INTO a VALUES (1, 'kept')")
    result = run("tabrex", "input", target.name, cat, "/validate", "/rename=a")
    assert result.returncode == 82
    assert result.stderr == (b"ERROR #62: SQL command is not valid in a secure session.\n"
                             b"ERROR #47: Output command is not valid in a secure session.\n"
                             b"ERROR #33: CAT Section 4.\nERROR #82: Input secure has too many "
                             b"input sections for the /rename switch: %1.\n")
    assert dump(target) == [[(1, b"kept"), (7, b"seven")], []]
    assert not (tmp_path / "stolen.txt").exists()
    assert run("tabrex", "input", target.name, cat, "/validate").stderr == \
        b"ERROR #81: Input secure cannot have cat file without the /rename switch: %1\n"


def test_secure_session_refuses_a_cat_body_inside_a_section(run, target, tmp_path):
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\nFORMAT=CAT\r\n\r\n"
                          b"INPUT\r\nRENAME=b\r\n\r\nk\r\nz\r\n;;\r\n")
    result = run("tabrex", "input", target.name, cat, "/validate", "/rename=a")
    assert result.stderr.startswith(b"ERROR #33: CAT Section 1.\nERROR #27: ")
    assert dump(target) == [[], []]


def test_truncated_file_and_missing_delimiter(run, target, tmp_path):
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\nQUERY=a\r\n\r\nid,name\r\n1,one\r\n2,tw")
    result = run("tabrex", "input", target.name, cat)
    assert (result.returncode, result.stdout) == (0, b"")
    assert dump(target) == [[(1, b"one"), (2, b"tw")], []]
    cat = write(tmp_path, b"INPUT\r\nMULTIDELIM=;;\r\nQUERY")
    result = run("tabrex", "input", target.name, cat)
    assert result.returncode == 30
    assert result.stderr == b"ERROR #33: CAT Section 1.\nERROR #30: Input file 'in.cat' is empty\n"


# Hand-made CAT files over the tables t1 and t2.
PAIR = "CREATE TABLE t1 (id INTEGER PRIMARY KEY, name TEXT); " \
       "CREATE TABLE t2 (id INTEGER PRIMARY KEY, name TEXT);"


@pytest.fixture
def pair(tmp_path):
    return make_db(tmp_path / "pair.db", TABLES + PAIR + "INSERT INTO a VALUES (1, 'x');")


def table(path, name):
    con = sqlite3.connect(path)
    try:
        return con.execute(f"SELECT * FROM {name} ORDER BY 1").fetchall()
    finally:
        con.close()


def cat(*sections, delimiter=b"--end"):
    """A CAT text: each section (command, header lines, body) followed by the delimiter."""
    return b"".join(b"\r\n".join([command, *header, b"", body]) + delimiter + b"\r\n"
                    for command, header, body in sections)


def section(command=b"INPUT", header=(b"MULTIDELIM=--end",), body=b"id,name\r\n1,x\r\n"):
    return command, list(header), body


def run_cat(run, tmp_path, db, data, *options):
    result = run("tabrex", "input", db.name, *options, write(tmp_path, data))
    # Output sections write to standard output, messages go to standard error.
    return result.returncode, (result.stdout + result.stderr).decode("latin-1")


DELIMITER = re.compile(rb"--[!-~]{70}")


def test_renames_name_the_sections(run, source):
    out = run("tabrex", "output", source.name, "/m=;;", "/rename=x;y", "a;b;select k from b").stdout
    assert re.findall(rb"QUERY=([^\r]*)", out) == [b"x", b"y", b"b"]


@pytest.mark.parametrize("header,first,second", [
    # A delimiter named in a header is in force for the following sections too.
    ([b"COLDELIM=\\t"], b"id\tname\r\n3\tc\r\n", b"id\tname\r\n4\td\r\n"),
    ([b"COLDELIM=\\11"], b"id\tname\r\n3\tc\r\n", b"id\tname\r\n4\td\r\n"),
    ([b"FORMAT=pipe"], b"id|name\r\n3|c\r\n", b"id|name\r\n4|d\r\n"),
    ([b"COLDELIM=|", b"NAMES=0"], b"3|c\r\n", b"4|d\r\n"),
    # Headers keep their own lines whatever the rows end with.
    ([b"ROWDELIM=\\;"], b"id,name;3,c;", b"id,name;4,d;"),
    ([b"ROWDELIM=\\r"], b"id,name\r3,c\r", b"id,name\r4,d\r"),
])
def test_header_options_carry_over(run, pair, tmp_path, header, first, second):
    data = cat(section(header=[b"MULTIDELIM=--end", b"QUERY=t1", *header], body=first),
               section(header=[b"QUERY=t2"], body=second))
    assert run_cat(run, tmp_path, pair, data) == (0, "")
    assert (table(pair, "t1"), table(pair, "t2")) == ([(3, "c")], [(4, "d")])


def test_sql_and_output_sections_run(run, pair, tmp_path):
    data = cat(section(header=[b"MULTIDELIM=--end", b"TABLE=t1"], body=b"id,name\r\n5,e\r\n"),
               section(command=b"/sql", header=[], body=b"DELETE FROM a WHERE id = 1"),
               section(command=b"-o", header=[b"QUERY=t1"], body=b""),
               section(command=b"output", header=[], body=b"select name from t1"))
    code, out = run_cat(run, tmp_path, pair, data)
    assert code == 0
    assert (table(pair, "t1"), table(pair, "a")) == ([(5, "e")], [])
    # The output sections write CAT sections themselves, with a delimiter of their own.
    delimiter = DELIMITER.search(out.encode("latin-1")).group().decode("latin-1")
    assert out == (f"INPUT\r\nMULTIDELIM={delimiter}\r\nNOUPDATE\r\nQUERY=t1\r\n\r\n"
                   f'"id","name"\r\n"5","e"\r\n{delimiter}\r\n'
                   f"INPUT\r\nQUERY=t1\r\n\r\n"
                   f'"name"\r\n"e"\r\n{delimiter}\r\n')


@pytest.mark.parametrize("delimiter", [b"\\n--end", b";"])
def test_delimiter_forms(run, pair, tmp_path, delimiter):
    data = (b"INPUT\r\nMULTIDELIM=" + delimiter + b"\r\nQUERY=t1\r\n\r\nid,name\r\n1,a\r\n" +
            delimiter.replace(b"\\n", b"\n") + b"\r\n\r\n\r\ninput\r\nQUERY=t2\r\n\r\n"
            b"id,name\r\n2,b\r\n")
    assert run_cat(run, tmp_path, pair, data) == (0, "")
    assert (table(pair, "t1"), table(pair, "t2")) == ([(1, "a")], [(2, "b")])


def test_delimiter_holding_the_row_delimiter(run, tmp_path):
    src = make_db(tmp_path / "one.db", PAIR + "INSERT INTO t1 VALUES (1, '--x'), (2, 'b');"
                  "INSERT INTO t2 VALUES (3, 'c');")
    dst = make_db(tmp_path / "two.db", PAIR)
    out = run("tabrex", "output", src.name, "/rowdelim=\\;", "/m=--x;y", "t1;t2", "/o=all.cat")
    assert out.returncode == 0
    assert b'"1","--x";"2","b";--x;y\r\n' in (tmp_path / "all.cat").read_bytes()
    assert run("tabrex", "input", dst.name, "all.cat").returncode == 0
    assert (table(dst, "t1"), table(dst, "t2")) == (table(src, "t1"), table(src, "t2"))


def test_appended_exports_read_back(run, source, target, tmp_path):
    make_db(source, "UPDATE b SET note = 'line two' WHERE k = 'p'")  # csv has no line ends
    # Two runs, two random delimiters: each section names its own.
    for queries in (["select * from a where id < 3;b"], ["/m=", "select * from a where id = 3"]):
        assert run("tabrex", "output", source.name, *queries, "/a=all.cat").returncode == 0
    result = run("tabrex", "input", target.name, "all.cat")
    assert (result.returncode, result.stdout) == (0, b"")
    assert dump(target) == dump(source)


def header_lines(count):
    return [b"QUERY=t1"] + [b"NAMES=1"] * (count - 1)


@pytest.mark.parametrize("options,expected", [
    ([], (38, [(2, "b")])),
    # With the scope all and no ignore, the failure ends the run and undoes it.
    (["/txns"], (38, [])),
    (["/ignore"], (0, [(2, "b")])),
])
def test_header_line_limit_and_scope(run, pair, tmp_path, options, expected):
    data = cat(section(header=[b"MULTIDELIM=--end"] + header_lines(30), body=b"id,name\r\n2,b\r\n"),
               section(header=header_lines(32), body=b"id,name\r\n3,c\r\n"))
    code, out = run_cat(run, tmp_path, pair, data, *options)
    assert out == "ERROR #33: CAT Section 2.\nERROR #38: CAT file has too many headers.\n"
    assert (code, table(pair, "t1")) == expected


def test_failing_section_is_reported_and_the_next_runs(run, pair, tmp_path):
    data = cat(section(header=[b"MULTIDELIM=--end", b"QUERY=missing"]),
               section(header=[b"QUERY=t1"], body=b"id,name\r\n1,a\r\n1,again\r\n2,b\r\n"),
               section(header=[b"QUERY=t2"], body=b"id,name\r\n9,z\r\n"))
    code, out = run_cat(run, tmp_path, pair, data)
    assert code == 200
    assert out.startswith("ERROR #33: CAT Section 1.\nERROR #37: Input error opening recordset "
                          "'missing'.\nERROR #200: DAO#")
    assert "ERROR #33: CAT Section 2.\nERROR #23: Input Line 3, recordset 't1'\n" in out
    assert (table(pair, "t1"), table(pair, "t2")) == ([(1, "a")], [(9, "z")])


@pytest.mark.parametrize("first,expected", [
    (b"LINECT:7", 0),
    (b"linecount", 85),  # no value: none declared
])
def test_line_count_forms(run, pair, tmp_path, first, expected):
    data = first + b"\r\n" + cat(section(header=[b"MULTIDELIM=--end", b"QUERY=t1"]))
    assert run_cat(run, tmp_path, pair, data)[0] == expected


def test_line_count_needs_a_file(run, pair):
    result = run("tabrex", "input", pair.name, input=b"linecount=1\r\n\r\n")
    assert (result.returncode, result.stderr) == (87, b"ERROR #87: Input line scanner cannot get "
                                                      b"file position.\n")


def test_deeply_nested_bodies_are_refused(run, pair, tmp_path):
    data = b"INPUT\r\nMULTIDELIM=--end\r\n\r\n" + b"INPUT\r\n\r\n" * 5000 + b"id,name\r\n1,a\r\n"
    code, out = run_cat(run, tmp_path, pair, data)
    assert code == 27 and out.endswith("ERROR #27: Input file 'in.cat' is unsupported or "
                                       "invalid\n")
    assert table(pair, "a") == [(1, "x")]


def test_cut_files_end_with_their_message_and_keep_nothing(run, source, pair, tmp_path):
    exported = run("tabrex", "output", source.name, "/m=;;", "a;b").stdout
    whole = exported + cat(section(command=b"SQL", header=[], body=b"DELETE FROM a"),
                           delimiter=b";;")
    for cut in range(len(whole)):
        make_db(pair, "DELETE FROM t1; DELETE FROM b")
        (tmp_path / "cut.cat").write_bytes(whole[:cut])
        result = run("tabrex", "input", pair.name, "/rename=t1;b", "/txns", "cut.cat")
        code, out = result.returncode, result.stdout + result.stderr
        if code == 0:
            assert out == b"", cut
            continue
        # The run's own failure, and all of it undone.
        assert b"ERROR #%d: " % code in out and code != 999, (cut, out)
        assert (table(pair, "t1"), table(pair, "b"), table(pair, "a")) == ([], [], [(1, "x")])


def test_output_section_writes_its_query(run, source, tmp_path):
    cat = write(tmp_path, b"OUTPUT\r\nFORMAT=PIPE\r\nNONAMES\r\n\r\nselect id, name from a "
                          b"where id < 3\r\n;;\r\nOUTPUT\r\nQUERY=select count(*) from b\r\n\r\n;;\r\n")
    result = run("tabrex", "input", source.name, cat, "/m=;;")
    # Output sections write CAT sections, with the settings the earlier sections left.
    assert (result.returncode, result.stdout) == (0, (
        b"INPUT\r\nMULTIDELIM=;;\r\nFORMAT=ESC\r\nCOLDELIM=|\r\nNONAMES\r\nNOUPDATE\r\n"
        b"QUERY=a\r\n\r\n1|x;y\r\n2|O'Neil\r\n;;\r\n"
        b"INPUT\r\nMULTIDELIM=;;\r\nFORMAT=ESC\r\nNOUPDATE\r\nQUERY=b\r\n\r\n3\r\n;;\r\n"))


@pytest.mark.parametrize("header,pattern", [
    ([b"QUERY"], "q*uery"),
    ([b"QUERY=t1", b"FORMAT"], "f*ormat"),
    ([b"QUERY=t1", b"FIXED:"], "fix*ed"),
])
def test_header_lines_without_values(run, pair, tmp_path, header, pattern):
    data = cat(section(header=[b"MULTIDELIM=--end", *header]),
               section(header=[b"QUERY=t2"], body=b"id,name\r\n2,b\r\n"))
    assert run_cat(run, tmp_path, pair, data) == (
        10, f"ERROR #33: CAT Section 1.\nERROR #10: Parameter '{pattern}' cannot be empty.\n")
    assert (table(pair, "t1"), table(pair, "t2")) == ([], [(2, "b")])
