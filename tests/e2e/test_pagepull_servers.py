"""pagepull against today's HTTP servers: the Host line and CRLF heads, name-based virtual
hosts, the redirect statuses, 2xx answers, Content-Length, credentials in URLs, IPv6, the progress line."""
import base64
import os
import re
import subprocess
import time

import pytest

from conftest import BIN
from pagepull_peers import (NO_PROXY_ENV, Nginx, ScriptServer, free_port, get_value,  # noqa: F401
                            pull, wait_for_port)

HEAD_END = b"\r\n\r\n"


def answer(status, headers=(), body=b""):
    def script(conn):
        conn.read_head()
        conn.respond(status, headers, body)
    return script


def test_proxied_get_and_connect_heads(pull):
    with ScriptServer(answer(b"HTTP/1.0 200 OK", [], b"via proxy")) as proxy:
        got = pull(f"/proxy=127.0.0.1:{proxy.port}", "http://site.test:8080/a?b")
        # One protocol, so one tunnel each: "auto" would open another for each fallback.
        pull(f"/proxy=127.0.0.1:{proxy.port}", "/sec=modern", "https://secure.test/x", "out",
             "/t=2")
        pull(f"/proxy=127.0.0.1:{proxy.port}", "/sec=modern", "https://secure.test:8443/x", "out",
             "/t=2")
    assert (got.returncode, got.stdout) == (0, b"via proxy")
    assert proxy.heads == [
        b"GET http://site.test:8080/a?b HTTP/1.0\r\nHost:site.test:8080\r\nAccept:*/*\r\n"
        b"Accept-Language:en\r\nUser-Agent:Pagepull/2.1" + HEAD_END,
        b"CONNECT secure.test:443 HTTP/1.0\r\nHost:secure.test" + HEAD_END,
        b"CONNECT secure.test:8443 HTTP/1.0\r\nHost:secure.test:8443" + HEAD_END,
    ]


def test_name_based_virtual_hosts(pull, tmp_path):
    for name in ("other", "local"):
        (tmp_path / name).mkdir()
        (tmp_path / name / "index.html").write_bytes(f"{name} site".encode())
    local = f"server {{ listen 127.0.0.1:PORT; server_name localhost; root {tmp_path}/local; }}"
    with Nginx(tmp_path / "other", tmp_path / "nginx", extra="server_name other.test;",
               servers=local) as nginx:
        done = pull(f"http://localhost:{nginx.port}/index.html")
    assert (done.returncode, done.stdout) == (0, b"local site")


def redirecting(status, record):
    """The first request is answered by `status` to /next; the second is recorded."""
    def script(conn):
        head = conn.read_head()
        length = re.search(rb"Content-length:(\d+)", head)
        body = conn.read_body(int(length.group(1))) if length else b""
        if head.startswith(b"POST /start") or head.startswith(b"GET /start"):
            conn.respond(b"HTTP/1.0 " + status, [b"Location: /next"])
        else:
            record.append((head.split(b" ")[0], body, b"Content-length" in head))
            conn.respond(b"HTTP/1.0 200 OK", [], b"landed")
    return script


@pytest.mark.parametrize("status,method,resent", [
    (b"301 Moved Permanently", b"POST", True),
    (b"303 See Other", b"GET", False),
    (b"307 Temporary Redirect", b"POST", True),
    (b"308 Permanent Redirect", b"POST", True),
])
def test_redirect_statuses(pull, tmp_path, status, method, resent):
    body = bytes(range(256)) * 40
    (tmp_path / "form.bin").write_bytes(body)
    record = []
    with ScriptServer(redirecting(status, record)) as server:
        done = pull("/post=form.bin", f"{server.url}/start")
    assert (done.returncode, done.stdout, done.stderr) == (0, b"landed", b"")
    assert record == [(method, body if resent else b"", resent)]


def test_directory_redirect_of_python_http_server(pull, tmp_path):
    (tmp_path / "site" / "docs").mkdir(parents=True)
    (tmp_path / "site" / "docs" / "index.html").write_bytes(b"docs index")
    port = free_port()
    server = subprocess.Popen(["/usr/bin/python3", "-m", "http.server", str(port), "--bind",
                               "127.0.0.1"], cwd=tmp_path / "site", stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        wait_for_port(port, server)
        done = pull(f"http://127.0.0.1:{port}/docs")
    finally:
        server.terminate()
        server.wait(timeout=10)
    assert (done.returncode, done.stdout) == (0, b"docs index")


@pytest.mark.parametrize("status,body", [(b"201 Created", b"made"), (b"204 No Content", b"")])
def test_every_2xx_is_a_success(pull, tmp_path, status, body):
    with ScriptServer(answer(b"HTTP/1.0 " + status, [], body)) as server:
        done = pull(f"{server.url}/", "out.bin")
    assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / "out.bin").read_bytes() == body


def sending(announced, body):
    def script(conn):
        conn.read_head()
        conn.respond(b"HTTP/1.0 200 OK", [b"Content-Length: %d" % announced], body)
    return script


@pytest.mark.parametrize("announced,sent,code,kept", [
    (1000, 10, 65, 10),
    (1000, 1000, 0, 1000),
    (1000, 1010, 0, 1000),
])
def test_content_length(pull, tmp_path, announced, sent, code, kept):
    body = bytes(range(100)) * 11
    with ScriptServer(sending(announced, body[:sent])) as server:
        done = pull(f"{server.url}/", "out.bin")
    assert done.returncode == code
    if code:
        assert done.stderr == (b"ERROR #65: Host '127.0.0.1' closed the connection after 10 of "
                               b"1000 bytes.\n")
    assert (tmp_path / "out.bin").read_bytes() == body[:kept]


def test_credentials_in_the_url(pull):
    with ScriptServer(answer(b"HTTP/1.0 404 Not Found")) as server:
        done = pull(f"http://u:p%40ss@127.0.0.1:{server.port}/x")
        given = pull("/u=opt", f"http://u:p@127.0.0.1:{server.port}/x")
    assert done.stderr == b"ERROR #32: HTTP 404 Not Found.\nReported by '127.0.0.1'.\n"
    lines = [head.split(b"\r\n") for head in server.heads]
    assert [l[0] for l in lines] == [b"GET /x HTTP/1.0"] * 2
    assert lines[0][2] == b"Authorization:Basic " + base64.b64encode(b"u:p@ss")
    assert lines[1][2] == b"Authorization:Basic " + base64.b64encode(b"opt:")
    assert all(b"u:p" not in head for head in server.heads)


@pytest.mark.parametrize("reply,code,message", [
    (b"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", 407 % 256,
     b"ERROR #32: HTTP 407 Proxy Authentication Required.\nReported by 'PROXY'.\n"),
    (b"HTTP/1.0 500 Unable to connect\r\nContent-Type: text/html\r\n\r\n<html>no</html>",
     500 % 256, b"ERROR #32: HTTP 500 Unable to connect.\nReported by 'PROXY'.\n"),
    (b"garbage\r\n\r\n", 36, b"ERROR #36: Host 'PROXY' responded without an HTTP status line.\n"),
], ids=["refused", "unreachable", "garbage"])
@pytest.mark.parametrize("form", ["option", "environment"])
def test_refused_tunnels(pull, home, reply, code, message, form):
    """A proxy that refuses the tunnel gives the run its answer, once, and no handshake runs
    over its reply (under auto no TLS attempt follows either). Credentials in a proxy setting
    are not sent, and stay out of every message and the stored Error value."""
    def script(conn):
        conn.read_head()
        conn.send(reply)
    with ScriptServer(script) as proxy:
        if form == "option":
            args, env, shown = [f"/proxy=bob:pr0xy@127.0.0.1:{proxy.port}"], {}, "127.0.0.1"
        else:
            args, env = [], {"https_proxy": f"http://bob:pr0xy@127.0.0.1:{proxy.port}"}
            shown = "http://127.0.0.1"
        done = pull(*args, "/verbose", "/t=2", "https://secure.test/x", env=env)
    assert (done.returncode, done.stdout) == (code, b"")
    assert done.stderr == message.replace(b"PROXY", f"{shown}:{proxy.port}".encode())
    assert len(proxy.heads) == 1
    stored = get_value(home, "HKLM", r"Software\Brimwell", "Error")
    assert stored == done.stderr[:-1] + b"\0"
    assert all(b"pr0xy" not in text for text in (done.stderr, *proxy.heads))


def test_credentials_of_a_location_go_nowhere(pull):
    def proxy_script(conn):
        head = conn.read_head()
        if b"/first" in head:
            conn.respond(b"HTTP/1.0 302 Found", [b"Location: http://a:b@site.test/next"])
        else:
            conn.respond(b"HTTP/1.0 200 OK", [], b"next")
    with ScriptServer(proxy_script) as proxy:
        done = pull(f"/proxy=127.0.0.1:{proxy.port}", "http://site.test/first")
    assert (done.returncode, done.stdout) == (0, b"next")
    assert proxy.heads[1].startswith(b"GET http://site.test/next HTTP/1.0\r\nHost:site.test\r\n")
    assert b"Authorization" not in proxy.heads[1]


def test_blanks_in_the_url_are_encoded(pull):
    with ScriptServer(answer(b"HTTP/1.0 200 OK", [], b"ok")) as server:
        pull(f"{server.url}/a b\tc")
    assert server.heads[0].startswith(b"GET /a%20b%09c HTTP/1.0\r\n")


def test_ipv6_literal(pull):
    with ScriptServer(answer(b"HTTP/1.0 200 OK", [], b"over six"), host="::1") as server:
        done = pull(f"http://[::1]:{server.port}/")
    assert (done.returncode, done.stdout) == (0, b"over six")
    assert server.heads[0].split(b"\r\n")[1] == f"Host:[::1]:{server.port}".encode()


@pytest.mark.parametrize("listen", ["::1", "127.0.0.1"])
def test_names_resolve_to_both_families(home, tmp_path, listen):
    """localhost names ::1 first, then 127.0.0.1 (a hosts file of this test's own, in a mount
    namespace); each address is tried in turn."""
    hosts = tmp_path / "hosts"
    hosts.write_text("::1 localhost\n127.0.0.1 localhost\n")
    with ScriptServer(answer(b"HTTP/1.0 200 OK", [], b"found"), host=listen) as server:
        done = subprocess.run(
            ["unshare", "--mount", "sh", "-c", 'mount --bind "$0" /etc/hosts && exec "$@"',
             str(hosts), str(BIN / "pagepull"), f"http://localhost:{server.port}/"],
            capture_output=True, env={**os.environ, **NO_PROXY_ENV, "QUARTET_HOME": str(home)},
            timeout=60)
    if b"unshare" in done.stderr or b"mount" in done.stderr:
        pytest.skip(f"no private mount namespace here: {done.stderr!r}")
    assert (done.returncode, done.stdout) == (0, b"found")


def slowly(conn):
    conn.read_head()
    conn.send(b"HTTP/1.0 200 OK\r\nContent-Length: 300000\r\n\r\n")
    for _ in range(3):
        time.sleep(0.4)
        conn.send(b"x" * 100_000)


def stderr_on_a_terminal(home, *args):
    """Runs pagepull with standard error on a pseudo-terminal; what the terminal showed."""
    master, slave = os.openpty()
    process = subprocess.Popen([str(BIN / "pagepull"), *args], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=slave,
                               env={**os.environ, **NO_PROXY_ENV, "QUARTET_HOME": str(home)})
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    process.wait(timeout=30)
    os.close(master)
    return process.returncode, shown


def test_progress_line_on_a_terminal_only(home, pull, tmp_path):
    with ScriptServer(slowly) as server:
        code, shown = stderr_on_a_terminal(home, f"{server.url}/", str(tmp_path / "a.bin"))
        _, quiet = stderr_on_a_terminal(home, "/quiet", f"{server.url}/", str(tmp_path / "b.bin"))
        redirected = pull(f"{server.url}/", "c.bin")
    assert code == 0
    assert re.search(rb"\r[0-9.]+ KiB of 293\.0 KiB \(\d+%\) at [0-9.]+ [KM]iB/s", shown), shown
    assert re.fullmatch(rb"(\r[^\r]+)+\r +\r", shown), shown
    assert quiet == b""
    assert (redirected.returncode, redirected.stderr) == (0, b"")
    assert [(tmp_path / n).stat().st_size for n in ("a.bin", "b.bin", "c.bin")] == [300000] * 3
