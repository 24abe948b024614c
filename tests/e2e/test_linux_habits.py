"""The tools as Linux users type them: absolute paths as arguments, "--" ending the options."""
import csv
import hashlib
import io
import os
import pty
import re
import shlex
import sqlite3
import subprocess
from pathlib import Path

import pytest
from conftest import BIN, sqlite_rows
from pagepull_peers import ScriptServer, pull  # noqa: F401


def test_absolute_paths_are_positional(run, tmp_path):
    db = tmp_path / "db.sqlite"
    with sqlite3.connect(db) as con:
        con.execute("create table t(a integer, b text)")
        con.execute("insert into t values (1, 'x')")
    out = tmp_path / "out.csv"
    assert run("tabrex", "output", db, "t", out).returncode == 0
    assert out.read_bytes() == b'"a","b"\r\n"1","x"\r\n'
    assert run("tabrex", "input", db, out, "/table=t").returncode == 0
    with sqlite3.connect(db) as con:
        assert con.execute("select count(*) from t").fetchone() == (2,)

    table = tmp_path / "in.csv"
    table.write_text("a,b\n1,2\n3,4\n")
    gif = tmp_path / "o.gif"
    assert run("chartle", "/bar", "/size=200,100", f"/input={table}", f"/output={gif}",
               cwd="/").returncode == 0
    assert gif.read_bytes()[:6] == b"GIF87a"


def test_pagepull_takes_paths_and_refuses_unknown_options(pull, tmp_path):
    def page(conn):
        conn.read_head()
        conn.respond(body=b"hello")

    with ScriptServer(page) as server:
        out = tmp_path / "out.html"
        assert pull(f"{server.url}/", out).returncode == 0
        assert out.read_bytes() == b"hello"
        before = len(server.heads)
        refused = pull(f"{server.url}/", "/o=out.html")
        assert (refused.returncode, refused.stderr) == (
            19, b"ERROR #19: Unknown option '/o=out.html'.\n")
        assert len(server.heads) == before
    assert not (tmp_path / "o=out.html").exists()


def test_double_dash_ends_the_options(run, tmp_path):
    db = tmp_path / "-odd.db"
    with sqlite3.connect(db) as con:
        con.execute("create table t(a integer)")
        con.execute("insert into t values (7)")
    result = run("tabrex", "output", "/format=pipe", "--", "-odd.db", "t", cwd=tmp_path)
    assert (result.returncode, result.stdout) == (0, b"a\r\n7\r\n")


@pytest.mark.parametrize("program, args, code, message", [
    ("tabrex", ["--help"], 42, b"ERROR #42: Output could not be written to file '<stdout>'"),
    ("chartle", ["--version"], 1302 % 256, b"ERROR #2: Could not open output file '-'"),
    ("pagepull", ["-h"], 42, b"ERROR #42: Cannot write to file '-'."),
    ("hivewand", ["--help"], 9, b"ERROR 9 : Error opening output file '-'"),
])
def test_a_page_that_cannot_be_written_fails(home, tmp_path, program, args, code, message):
    with open("/dev/full", "wb") as full:
        done = subprocess.run([str(BIN / program), *args], stdout=full, stderr=subprocess.PIPE,
                              env={**os.environ, "QUARTET_HOME": str(home)}, cwd=tmp_path)
    assert (done.returncode, done.stderr[:len(message)]) == (code, message)


@pytest.mark.parametrize("program, args", [
    ("tabrex", ["--help"]), ("tabrex", ["-h"]), ("tabrex", ["--help", "input"]),
    ("chartle", ["--help"]), ("pagepull", ["--help"]), ("pagepull", ["-h"]),
])
def test_help_is_the_page_of_the_tool_as_built(run, program, args):
    result = run(program, *args)
    assert (result.returncode, result.stderr) == (0, b"")
    page = result.stdout.decode()
    assert page.startswith(f"Usage: {program} ")
    assert ".exe" not in page and "UNICODE" not in page
    assert max(len(line) for line in page.splitlines()) <= 80
    # Each option shown is taken as the option it is shown for: none is refused.
    shown = re.findall(r"^  (/[^\s\[=]+)", page, re.M)
    assert len(shown) > 15
    for option in shown:
        if option in ("/?", "/help", "/h", "/v", "/ver"):
            continue
        refused = run(program, option, "/zz")
        assert b"'/zz'" in refused.stdout + refused.stderr
        assert f"'{option}'".encode() not in refused.stdout + refused.stderr, option


def test_help_names_what_chartle_writes(run):
    page = run("chartle", "--help").stdout
    assert b"\n  GIF (any other name)\n  PNG (a name ending in .png)\n" in page
    assert b"/cap[tion]=" in page and b"/yg[rid][=" in page
    assert b"/transpose" not in page and b"/format" not in page and b"/mark" not in page


@pytest.mark.parametrize("topic, digest", [
    ("", "cd68d9cea69f3892d775b98a7dd50f9c049d935dd2935be225dc75d636ed6ca3"),
    ("input", "c87648a97d0a34cdb0e69b64990a3e7f85c2b7982f16ff466bb51ffa0ae31cac"),
    ("output", "2bc53788627b5bbe0d8d9e0be65fffe046dd39a0f5e617f88a0925d2760c7dba"),
    ("sql", "3dc72134cf008e02311974333dd843c1cfc0e09522f683d514f15b7b6f8c0581"),
    ("csv", "3c3078936659b5d8db3604f1ace3b1a8665798cf53e58c4f24d202644ab6a577"),
    ("pipe", "f52627c9f4d9fff09e5b74dea9ad1b6a80accee669c59d4567b5f382b12a2bea"),
    ("fixed", "572014ac1843a4fa388dbd2e55ffbd27edac4bde7b08f02d6c2d5f8c91746df1"),
    ("cat", "56b4e2f83246998e320677b7dda85f1bf32871ac9e65ab7a890141edad108101"),
    ("parameters", "92ccb17d3ace3325af12af1025302966491e27409fe4e4c25a6688937b0bff3f"),
])
def test_the_help_pages_of_the_first_release_stay_as_they_are(run, topic, digest):
    # The same bytes for "/help", "-help" and "/?" with the topic after them.
    for word in ("/help", "-help", "/?"):
        page = run("tabrex", word, *([topic] if topic else [])).stdout
        assert hashlib.sha256(page).hexdigest() == digest, word


@pytest.mark.parametrize("program, args, same_as", [
    ("tabrex", ["--version"], ["/version"]),
    ("chartle", ["--version"], ["/version"]),
    ("pagepull", ["--version"], ["/version"]),
    ("hivewand", ["--help"], None),
    ("hivewand", ["-h"], None),
    ("hivewand", ["--version"], ["-v"]),
])
def test_help_and_version_on_standard_output(run, program, args, same_as):
    result = run(program, *args)
    assert (result.returncode, result.stderr) == (0, b"")
    assert len(result.stdout) > 20
    if same_as:
        specified = run(program, *same_as)
        # The specified forms keep their own streams; the text is the same.
        assert result.stdout.strip() == (specified.stdout or specified.stderr).strip()
    else:
        usage = run(program)
        assert result.stdout.strip() == usage.stderr.strip()


def bash_complete(line, cwd):
    """What the installed completion offers at the end of `line`, as bash would ask it."""
    source = Path(__file__).resolve().parents[2] / "completion" / "quartet.bash"
    script = f"""
source {source}
complete -p tabrex >/dev/null
COMP_LINE={shlex.quote(line)}; COMP_POINT=${{#COMP_LINE}}
read -ra COMP_WORDS <<< "$COMP_LINE"
[[ "$COMP_LINE" == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$(( ${{#COMP_WORDS[@]}} - 1 ))
_quartet "${{COMP_WORDS[0]}}"
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    result = subprocess.run(["bash", "-c", script], capture_output=True, text=True, cwd=cwd)
    assert result.returncode == 0, result.stderr
    return result.stdout.split()


def test_bash_completion_offers_options_commands_and_files(tmp_path):
    (tmp_path / "groups.csv").write_text("a\n")
    assert bash_complete("tabrex output db t /fo", tmp_path) == ["/format="]
    assert bash_complete("tabrex o", tmp_path) == ["output"]
    assert bash_complete("tabrex input db gr", tmp_path) == ["groups.csv"]
    assert sorted(bash_complete("chartle /ba", tmp_path)) == ["/background=", "/bar"]
    assert bash_complete("pagepull -ti", tmp_path) == ["-timeout="]
    assert bash_complete("hivewand sa", tmp_path) == ["save"]
    assert bash_complete("hivewand ex", tmp_path) == ["export"]
    (tmp_path / "settings.reg").write_text("REGEDIT4\n")
    assert bash_complete("hivewand import set", tmp_path) == ["settings.reg"]


@pytest.fixture
def names_db(tmp_path):
    """A table of names in UTF-8 beside a tab, an invalid byte sequence and the delimiters."""
    db = tmp_path / "names.db"
    with sqlite3.connect(db) as con:
        con.execute("create table t(id integer, name text)")
        con.executemany("insert into t values (?, ?)", [
            (1, "Zoë Müller"), (2, "a\tb"), (3, "x;y|z"), (4, "François, São Paulo"),
            (5, "€ 5"), (6, "😀")])
        con.execute("insert into t values (7, cast(x'ff41c3' as text))")  # not UTF-8
        con.execute("insert into t values (8, cast(x'c2850a' as text))")  # C1 control, line feed
    return db


@pytest.mark.parametrize("format_, lines", [
    ("pipe", [b"id|name", "1|Zoë Müller".encode(), b"2|a\\11b", b"3|x;y\\|z",
              "4|François, São Paulo".encode(), "5|€ 5".encode(), "6|😀".encode(),
              b"7|\\377A\\303", b"8|\\302\\205\\n"]),
    ("escaped", [b"id,name", "1,Zoë Müller".encode(), b"2,a\\11b", b"3,x;y|z",
                 "4,François\\, São Paulo".encode(), "5,€ 5".encode(), "6,😀".encode(),
                 b"7,\\377A\\303", b"8,\\302\\205\\n"]),
])
def test_utf8_letters_are_written_as_they_are(run, names_db, tmp_path, format_, lines):
    out = run("tabrex", "output", names_db, "t", f"/format={format_}")
    assert (out.returncode, out.stdout) == (0, b"\r\n".join(lines) + b"\r\n")
    copy = tmp_path / "copy.db"
    with sqlite3.connect(copy) as con:
        con.execute("create table t(id integer, name blob)")
    (tmp_path / "rows.txt").write_bytes(out.stdout)
    assert run("tabrex", "input", copy, "rows.txt", "/table=t",
               f"/format={format_}").returncode == 0
    query = "select id, cast(name as blob) from t order by id"
    assert sqlite_rows(copy, query) == sqlite_rows(names_db, query)


def test_an_8bit_delimiter_inside_a_letter_stays_escaped(run, names_db):
    # "ü" is C3 BC: with 0xBC as the column delimiter the letter is not written plainly, and
    # its second byte is the escaped delimiter.
    out = run("tabrex", "output", names_db, "/q=select name from t where id = 1",
              "/format=escaped", "/coldelim=\\274", "/nonames")
    assert out.stdout == "Zoë M".encode() + b"\\303\\\xbcller\r\n"


def test_bare_semicolon_is_a_delimiter(run, names_db, tmp_path):
    out = run("tabrex", "output", names_db, "/q=select * from t where id <= 3", "/coldelim=;")
    assert out.stdout == '"id";"name"\r\n"1";"Zoë Müller"\r\n"2";"a\tb"\r\n"3";"x;y|z"\r\n'.encode()
    # What Python's csv module reads with the delimiter most European spreadsheets use.
    rows = list(csv.reader(io.StringIO(out.stdout.decode()), delimiter=";"))
    assert rows[3] == ["3", "x;y|z"]
    (tmp_path / "semi.csv").write_bytes(out.stdout)
    copy = tmp_path / "copy.db"
    with sqlite3.connect(copy) as con:
        con.execute("create table t(id integer, name text)")
    assert run("tabrex", "input", copy, "semi.csv", "/table=t", "/coldelim=;").returncode == 0
    assert sqlite_rows(copy, "select * from t", str) == [
        (1, "Zoë Müller"), (2, "a\tb"), (3, "x;y|z")]
    rows = run("tabrex", "output", names_db, "/q=select id from t where id <= 2", "/rowdelim=;",
               "/format=pipe", "/nonames")
    assert rows.stdout == b"1;2;"


@pytest.mark.parametrize("args", [["t", "-"], ["t", "/o=-"], ["t", "/append=-"], ["/o=-", "t"]])
def test_a_lone_dash_is_standard_output_for_tabrex(run, names_db, tmp_path, args):
    out = run("tabrex", "output", names_db, *args, "/format=pipe")
    assert (out.returncode, out.stdout[:15]) == (0, "id|name\r\n1|Zoë".encode())
    assert not (tmp_path / "-").exists()


@pytest.mark.parametrize("args", [["-"], ["/input=-"], ["/in=-"]])
def test_a_lone_dash_is_standard_input_for_tabrex(run, tmp_path, args):
    db = tmp_path / "in.db"
    with sqlite3.connect(db) as con:
        con.execute("create table t(id integer, name text)")
    result = run("tabrex", "input", db, *args, "/table=t", input="id,name\n1,Zoë\n".encode())
    assert result.returncode == 0
    assert sqlite_rows(db, "select * from t", str) == [(1, "Zoë")]


def test_a_file_named_dash_is_reached_as_dot_slash(run, names_db, tmp_path):
    assert run("tabrex", "output", names_db, "/q=select id from t where id = 1", "./-",
               "/format=pipe").returncode == 0
    assert (tmp_path / "-").read_bytes() == b"id\r\n1\r\n"
    db = tmp_path / "in.db"
    with sqlite3.connect(db) as con:
        con.execute("create table t(id integer)")
    assert run("tabrex", "input", db, "./-", "/table=t").returncode == 0
    assert sqlite_rows(db, "select * from t") == [(1,)]
    table = tmp_path / "-"
    table.write_text("a,b\n1,2\n")
    assert run("chartle", "/bar", "/size=60,40", "/input=./-", "/output=./-.gif").returncode == 0
    assert (tmp_path / "-.gif").read_bytes()[:6] == b"GIF87a"


def test_chartle_reads_and_writes_a_lone_dash(run, tmp_path):
    shown = run("chartle", "/bar", "/size=60,40", "/input=-", "/output=-", input=b"a,b\n1,2\n")
    assert shown.returncode == 0
    assert shown.stdout[:6] == b"GIF87a"
    named = tmp_path / "named.gif"
    (tmp_path / "t.csv").write_text("a,b\n1,2\n")
    assert run("chartle", "/bar", "/size=60,40", "/input=t.csv", f"/output={named}").returncode == 0
    assert named.read_bytes() == shown.stdout
    assert not (tmp_path / "-").exists()
    # A lone '-' in an argument file's place names no file: refused, not silently dropped.
    stray = run("chartle", "-", "/bar", "/size=60,40", "/input=t.csv", "/output=x.gif")
    assert (stray.returncode, stray.stderr) == (1310 % 256, b"ERROR #10: Unknown argument '-'\n\n")


def test_pagepull_writes_a_lone_dash_to_standard_output(pull, tmp_path):
    bodies = []

    def page(conn):
        head = conn.read_head()
        length = re.search(rb"(?i)content-length: *(\d+)", head)
        bodies.append(conn.read_body(int(length.group(1))) if length else b"")
        conn.respond(body=b"hello")

    with ScriptServer(page) as server:
        result = pull(f"{server.url}/", "-")
        assert (result.returncode, result.stdout) == (0, b"hello")
        # The man page's own example: the proxy named, the body on standard output.
        result = pull(f"/proxy=127.0.0.1:{server.port}", "http://example.com/", "-")
        assert (result.returncode, result.stdout) == (0, b"hello")
        assert server.heads[-1].startswith(b"GET http://example.com/ HTTP/1.0\r\n")
        result = pull("/post=-", f"{server.url}/form", "-", input=b"a=1&b=2")
        assert (result.returncode, result.stdout, bodies[-1]) == (0, b"hello", b"a=1&b=2")
    assert not (tmp_path / "-").exists()


def test_hivewand_dumps_to_and_reads_from_a_lone_dash(run, tmp_path):
    assert run("hivewand", "set", "Software\\T", "v", "\"Grüße\"").returncode == 0
    dump = run("hivewand", "get", "key", "Software\\T", "-")
    assert (dump.returncode, dump.stdout) == (0, ";hivewand Software\\T\nv=\"Grüße\"\n".encode())
    value = run("hivewand", "get", "Software\\T", "v", "-")
    assert value.stdout == "\"Grüße\"\n".encode()
    body = dump.stdout.split(b"\n", 1)[1]
    assert run("hivewand", "set", "key", "Software\\U", "-", input=body).returncode == 0
    assert run("hivewand", "get", "Software\\U", "v").stdout == "\"Grüße\"\n".encode()
    assert not (tmp_path / "-").exists()


def on_terminal(program, *args, stdout, env, cwd):
    """Runs program with standard error (and standard output, for stdout=None) on a new
    pseudo-terminal; its exit code and all it wrote there."""
    master, slave = pty.openpty()
    try:
        process = subprocess.Popen([str(BIN / program), *map(str, args)], stdin=subprocess.DEVNULL,
                                   stdout=slave if stdout is None else stdout, stderr=slave,
                                   env=env, cwd=cwd)
    finally:
        os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the last holder of the terminal has gone
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return process.wait(timeout=60), shown


PROGRESS = re.compile(rb"^(\r(\d+) rows?, \d+ rows/s(, (\d+)% read)? *)+\r +\r$")


def test_tabrex_shows_progress_on_a_terminal_only(home, names_db, tmp_path):
    env = {**os.environ, "QUARTET_HOME": str(home)}
    out = tmp_path / "out.txt"
    copy = tmp_path / "copy.db"
    with sqlite3.connect(copy) as con:
        con.execute("create table t(id integer, name text)")
    with open(out, "wb") as stdout:
        code, shown = on_terminal("tabrex", "output", names_db, "t", stdout=stdout, env=env,
                                  cwd=tmp_path)
    assert code == 0 and PROGRESS.match(shown), shown
    assert out.read_bytes().startswith(b'"id","name"\r\n')
    code, shown = on_terminal("tabrex", "input", copy, out, "/table=t", stdout=subprocess.DEVNULL,
                              env=env, cwd=tmp_path)
    match = PROGRESS.match(shown)
    assert code == 0 and match and match.group(3), shown  # the share of the file read
    # A log file takes the messages, and rows on the terminal itself draw no line either.
    code, shown = on_terminal("tabrex", "output", names_db, "t", "/log=log.txt",
                              stdout=subprocess.DEVNULL, env=env, cwd=tmp_path)
    assert (code, shown) == (0, b"")
    code, shown = on_terminal("tabrex", "output", names_db, "/q=select id from t where id < 3",
                              stdout=None, env=env, cwd=tmp_path)
    # (the terminal writes each line feed as CR LF)
    assert (code, shown.replace(b"\r\n", b"\n")) == (0, b'"id"\r\n"1"\r\n"2"\r\n')
    # Standard error in a file or a pipe gets nothing.
    piped = subprocess.run([str(BIN / "tabrex"), "output", names_db, "t", out], env=env,
                           capture_output=True)
    assert (piped.returncode, piped.stderr) == (0, b"")
