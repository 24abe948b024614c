"""The credentials prompt after a 401, driven through a real pseudo-terminal."""
import base64
import os
import subprocess

import pytest

from conftest import BIN
from pagepull_peers import NO_PROXY_ENV, OWN_KEY, ScriptServer, Session, get_value, set_value

ESCAPE = b"\x1b"


def refusing(times):
    """Answers 401 `times` times, then 200."""
    left = [times]

    def script(conn):
        conn.read_head()
        if left[0] > 0:
            left[0] -= 1
            conn.respond(b"HTTP/1.0 401 Unauthorized", [b"WWW-Authenticate: Basic realm=r"], b"x")
        else:
            conn.respond(body=b"secret page")
    return script


def authorizations(server):
    found = []
    for head in server.heads:
        lines = [l for l in head.split(b"\r\n") if l.startswith(b"Authorization:Basic ")]
        found.append(base64.b64decode(lines[0].split(b" ")[1]) if lines else None)
    return found


def test_three_refusals_with_confirmed_prompts(home):
    with ScriptServer(refusing(3)) as server:
        session = Session(home, "/u=bob", f"{server.url}/")
        screen = session.expect(b"Username: bob")
        assert screen.startswith(b"Authentication Request\r\n")
        session.type(b"\r")
        session.expect(b"Password: ")
        session.type(b"pw1\r")
        session.expect(b"Username: bob")
        session.type(b"\x7f\x7f\x7fann\r")
        session.expect(b"Password: ")
        session.type(b"pw2\r")
        screen = session.expect(b"Username: ann")
        session.type(b"\r")
        screen = session.expect(b"Password: ")
        session.type(b"pw3\r")
        code, out, err = session.finish()
    assert (code, out, err) == (0, b"secret page", b"")
    assert authorizations(server) == [b"bob:", b"bob:pw1", b"ann:pw2", b"ann:pw3"]
    assert get_value(home, "HKLM", OWN_KEY, "DefaultUsername") == b"ann"


@pytest.mark.parametrize("keys", [ESCAPE, b"\x03", b"user\x04"], ids=["escape", "ctrl-c", "ctrl-d"])
def test_cancel_ends_with_the_refusal(home, keys):
    with ScriptServer(refusing(5)) as server:
        session = Session(home, f"{server.url}/")
        session.expect(b"Username: ")
        session.type(keys)
        code, out, err = session.finish()
    assert code == 31
    assert err == b"ERROR #31: Authorization failed '127.0.0.1'.\n"
    assert len(server.heads) == 1
    assert get_value(home, "HKLM", OWN_KEY, "DefaultUsername") is None


def test_untouched_prompt_cancels(home):
    with ScriptServer(refusing(5)) as server:
        session = Session(home, f"{server.url}/", env={"PAGEPULL_PROMPT_TIMEOUT": "1"})
        session.expect(b"Username: ")
        session.type(b"slow")
        session.expect(b"slow")
        code, out, err = session.finish()
    assert code == 31
    assert err == b"ERROR #31: Authorization failed '127.0.0.1'.\n"


def test_stored_name_offered_and_empty_answers(home):
    set_value(home, "HKLM", OWN_KEY, "DefaultUsername", "string", "stored")
    with ScriptServer(refusing(5)) as server:
        session = Session(home, "/p=given", f"{server.url}/")
        session.expect(b"Username: stored")
        session.type(b"\x7f" * 6 + b"\r")
        session.expect(b"Password: ")
        session.type(b"\r")
        # Empty answers send no credentials, so the server refuses again.
        session.expect(b"Username: ")
        session.type(ESCAPE)
        code, out, err = session.finish()
    assert code == 31
    assert authorizations(server) == [None, None]
    assert get_value(home, "HKLM", OWN_KEY, "DefaultUsername") == b""


def test_long_answers_are_cut(home):
    with ScriptServer(refusing(1)) as server:
        session = Session(home, f"{server.url}/")
        session.expect(b"Username: ")
        session.type(b"u" * 40 + b"\r")
        session.expect(b"Password: ")
        session.type(b"p" * 40 + b"\r")
        code, out, err = session.finish()
    assert code == 0
    assert authorizations(server) == [None, b"u" * 31 + b":" + b"p" * 31]


def test_without_a_terminal_the_prompt_cancels(home):
    with ScriptServer(refusing(5)) as server:
        done = subprocess.run([str(BIN / "pagepull"), f"{server.url}/"], capture_output=True,
                              stdin=subprocess.DEVNULL, start_new_session=True, timeout=30,
                              env={**os.environ, **NO_PROXY_ENV, "QUARTET_HOME": str(home)})
    assert done.returncode == 31
    assert len(server.heads) == 1
