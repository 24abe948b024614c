"""The tools as Linux users type them: absolute paths as arguments, "--" ending the options."""
import shlex
import sqlite3
import subprocess
from pathlib import Path

import pytest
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


@pytest.mark.parametrize("program, args, same_as", [
    ("tabrex", ["--help"], ["/help"]),
    ("tabrex", ["--help", "input"], ["/help", "input"]),
    ("tabrex", ["--version"], ["/version"]),
    ("chartle", ["--help"], ["/help"]),
    ("chartle", ["--version"], ["/version"]),
    ("pagepull", ["--help"], None),
    ("pagepull", ["-h"], None),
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
