"""tabrex output: tables and queries written as csv, escaped, tabbed and fixed-width text."""
import sqlite3

import pytest


@pytest.fixture
def db(tmp_path):
    path = tmp_path / "example.db"
    con = sqlite3.connect(path)
    con.executescript("""
        CREATE TABLE groups (id INTEGER PRIMARY KEY, name TEXT, note TEXT, score REAL,
                             active BOOLEAN, born DATETIME);
        INSERT INTO groups VALUES (1, 'Alpha', NULL, 1.5, 1, '2026-12-22 10:30:00');
        INSERT INTO groups VALUES (2, 'Be"ta', '', -2, 0, '2026-01-02');
        INSERT INTO groups VALUES (42, 'tab	and,comma', CAST(X'636166E9' AS TEXT), NULL, NULL, NULL);
    """)
    con.commit()
    con.close()
    return path


def test_table_as_csv_with_names_row(run, db):
    result = run("tabrex", "output", db.name, "groups")
    assert result.returncode == 0, result.stdout
    assert result.stdout == (
        b'"id","name","note","score","active","born"\r\n'
        b'"1","Alpha",,"1.5","-1","2026-12-22 10:30:00"\r\n'
        b'"2","Be""ta","","-2","0","2026-01-02"\r\n'
        b'"42","tab\tand,comma","caf\xe9",,,\r\n')


@pytest.mark.parametrize("options, expected", [
    (["/format=pipe", "/nonames"],
     b'1|Alpha||1.5|-1|2026-12-22 10:30:00\r\n2|Be"ta||-2|0|2026-01-02\r\n'
     b'42|tab\\11and,comma|caf\\351|||\r\n'),
    (["/format=tabbed", "/nonames", "/stringdelim=\\0"],
     b'1\tAlpha\t\t1.5\t-1\t2026-12-22 10:30:00\r\n2\tBe"ta\t\t-2\t0\t2026-01-02\r\n'
     b'42\ttab\tand,comma\tcaf\xe9\t\t\t\r\n'),
    (["/fixed=ID:5-0,NAME:6,NOTE:3"],
     b'00001Alpha    \r\n00002Be"ta    \r\n00042tab\tancaf\r\n'),
    (["/fixed=ID:5-0,NAME:6", "/names", "/rowdelim=\\;"],
     b'000idname  ;00001Alpha ;00002Be"ta ;00042tab\tan;'),
])
def test_formats(run, db, options, expected):
    result = run("tabrex", "output", db.name, "/query=select id, name, note, score, active, born "
                 "from groups order by id", *options)
    assert result.returncode == 0, result.stdout
    assert result.stdout == expected


def test_output_file_and_append(run, db, tmp_path):
    out = tmp_path / "out.txt"
    query = "/q=select name from groups where id = 1"
    assert run("tabrex", "output", db.name, query, out.name).returncode == 0
    assert run("tabrex", "output", db.name, query, "/nonames", f"/append={out}").returncode == 0
    assert out.read_bytes() == b'"name"\r\n"Alpha"\r\n"Alpha"\r\n'
    assert run("tabrex", "output", db.name, query, f"/o={out}").returncode == 0
    assert out.read_bytes() == b'"name"\r\n"Alpha"\r\n'


def test_query_from_standard_input(run, db):
    result = run("tabrex", "output", db.name, "/nonames", input=b"select count(*) from groups")
    assert (result.returncode, result.stdout) == (0, b'"3"\r\n')


def test_parameters_use_a_temporary_stored_query(run, db):
    query = "/q=PARAMETERS low Long, pattern Text\\; select id from groups where id >= low " \
            "and name like pattern"
    result = run("tabrex", "output", db.name, query, "/parameters=2;%a%", "/nonames")
    assert (result.returncode, result.stdout) == (0, b'"2"\r\n"42"\r\n')
    again = run("tabrex", "output", db.name, query, "/parameters=1;A%", "/nonames")
    assert (again.returncode, again.stdout) == (0, b'"1"\r\n')
    # Nothing of the temporary query is left in the file.
    left = run("tabrex", "output", db.name, "/q=q-groups-rc")
    assert left.returncode != 0


def test_too_few_parameter_values(run, db):
    result = run("tabrex", "output", db.name, "/parameters=2",
                 "/q=PARAMETERS low Long, high Long\\; select id from groups where id between "
                 "low and high")
    # The context goes in front; the number stays that of the failure.
    assert result.returncode == 71
    assert result.stderr == (b"ERROR #44: Output query 'PARAMETERS low Long, high Long;...' "
                             b"failed to execute\nERROR #71: DAO paramter high not "
                             b"supplied for query PARAMETERS low Long, high Long;...\n")


@pytest.mark.parametrize("args, number, first_line", [
    (["/q=select * from nowhere"], 200,
     b"ERROR #44: Output query 'select * from nowhere' failed to execute"),
    (["/nonames"], 46, b"ERROR #46: Output query is required."),
    (["groups", "/o=/nonexistent/dir/out.txt"], 42,
     b"ERROR #42: Output could not be written to file '/nonexistent/dir/out.txt' (2)."),
    (["/fixed=4,A:3", "groups"], 18, b"ERROR #18: Fixed format parse error at 'A:3'"),
    (["/fixed=A:0", "groups"], 17,
     b"ERROR #17: Input fixed must be a number greater than zero at '0'"),
])
def test_errors(run, db, args, number, first_line):
    result = run("tabrex", "output", db.name, *args)
    assert result.returncode == number % 256
    assert result.stderr.split(b"\n")[0] == first_line


@pytest.mark.parametrize("source, second_line", [
    ("nosuch", b"ERROR #200: DAO#-2146825210, The table or query 'nosuch' cannot be found."),
    ("[no such]",
     b"ERROR #200: DAO#-2146825210, The table or query '[no such]' cannot be found."),
    ("selec id", b"ERROR #200: DAO#-2146825213, Syntax error in the SQL statement. "
                 b"(near \"selec\": syntax error)"),
])
def test_a_mistyped_table_name_is_not_found(run, db, source, second_line):
    result = run("tabrex", "output", db.name, source)
    assert result.returncode == 200
    assert result.stderr.split(b"\n")[1] == second_line
    typed = run("tabrex", "input", db.name, "/table=nosuch", input=b"id\n1\n")
    assert typed.stderr.split(b"\n")[1] == (
        b"ERROR #200: DAO#-2146825210, The table or query 'nosuch' cannot be found.")


def test_empty_result_writes_only_the_names_row(run, db):
    result = run("tabrex", "output", db.name, "/q=select id from groups where id > 100")
    assert (result.returncode, result.stdout) == (0, b'"id"\r\n')


@pytest.mark.parametrize("query, expected", [
    ("select id from groups where id < 3;", b'"id"\r\n"1"\r\n"2"\r\n'),
    ("select 'a;b' as v", b'"v"\r\n"a;b"\r\n'),
    ('select "x;y" from [odd;name]; ', b'"x;y"\r\n"1"\r\n'),
])
def test_one_query_with_semicolons_is_one_export(run, db, query, expected):
    con = sqlite3.connect(db)
    con.execute('CREATE TABLE "odd;name" ("x;y" INTEGER)')
    con.execute('INSERT INTO "odd;name" VALUES (1)')
    con.commit()
    con.close()
    result = run("tabrex", "output", db.name, query)
    assert (result.returncode, result.stdout) == (0, expected)
