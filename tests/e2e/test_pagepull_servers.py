"""pagepull against today's HTTP servers: the Host line and CRLF heads, name-based virtual
hosts, the redirect statuses, 2xx answers."""
import re
import subprocess

import pytest

from pagepull_peers import Nginx, ScriptServer, free_port, pull, wait_for_port  # noqa: F401

HEAD_END = b"\r\n\r\n"


def answer(status, headers=(), body=b""):
    def script(conn):
        conn.read_head()
        conn.respond(status, headers, body)
    return script


def test_proxied_get_and_connect_heads(pull):
    with ScriptServer(answer(b"HTTP/1.0 200 OK", [], b"via proxy")) as proxy:
        got = pull(f"/proxy=127.0.0.1:{proxy.port}", "http://site.test:8080/a?b")
        pull(f"/proxy=127.0.0.1:{proxy.port}", "https://secure.test/x", "out", "/t=2")
        pull(f"/proxy=127.0.0.1:{proxy.port}", "https://secure.test:8443/x", "out", "/t=2")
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
