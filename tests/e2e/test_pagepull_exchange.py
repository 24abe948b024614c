"""pagepull's HTTP exchange against a scriptable server on loopback: request heads, POST
bodies, redirects, statuses and hostile answers."""
import base64
import os
import resource
import socket
import struct
import subprocess
import time

import pytest

from conftest import BIN, refuse_value_writes
from pagepull_peers import NO_PROXY_ENV, ScriptServer, get_value, pull  # noqa: F401

OK_HTML = (b"HTTP/1.0 200 OK", [b"Content-Type: text/html"], b"<p>hi</p>\n")


def answer(status=b"HTTP/1.0 200 OK", headers=(), body=b""):
    def script(conn):
        conn.read_head()
        conn.respond(status, headers, body)
    return script


def test_get_sends_exactly_five_lines(pull):
    with ScriptServer(answer(*OK_HTML)) as server:
        done = pull(f"{server.url}/a/b?x=1")
    assert done.returncode == 0, done.stderr
    assert done.stdout == b"<p>hi</p>\n"
    assert done.stderr == b""
    assert server.heads == [f"GET /a/b?x=1 HTTP/1.0\r\nHost:127.0.0.1:{server.port}\r\n"
                            "Accept:*/*\r\nAccept-Language:en\r\n"
                            "User-Agent:Pagepull/2.1\r\n\r\n".encode()]


@pytest.mark.parametrize("options, lines", [
    (["/u=aladdin", "/p=open sesame"],
     [b"Authorization:Basic YWxhZGRpbjpvcGVuIHNlc2FtZQ==", b"Accept:*/*", b"Accept-Language:en",
      b"User-Agent:Pagepull/2.1"]),
    (["/p=secret"], [b"Accept:*/*", b"Accept-Language:en", b"User-Agent:Pagepull/2.1"]),
    (["/nouser-agent", "/noacc", "/!lang"], []),
    (["/noagent"], [b"Accept:*/*", b"Accept-Language:en", b"User-Agent:Pagepull/2.1"]),
    (["/agent=a/1", "/ref=http://r/", "/acc=text/html", "/lang=de",
      "/mime=text/plain"],
     [b"Referer:http://r/", b"Accept:text/html", b"Accept-Language:de", b"User-Agent:a/1",
      b"Content-type:text/plain"]),
    (["/user-agent=b/2", "/mime="],
     [b"Accept:*/*", b"Accept-Language:en", b"User-Agent:b/2"]),
])
def test_header_options(pull, options, lines):
    with ScriptServer(answer(*OK_HTML)) as server:
        done = pull(*options, f"{server.url}/")
    assert done.returncode == 0, done.stderr
    host = f"Host:127.0.0.1:{server.port}".encode()
    assert server.heads == [b"\r\n".join([b"GET / HTTP/1.0", host, *lines]) + b"\r\n\r\n"]


def echo_post(conn):
    head = conn.read_head()
    length = [l for l in head.split(b"\r\n") if l.startswith(b"Content-length:")]
    size = int(length[0].split(b":")[1]) if length else 0
    body = conn.read_body(size)
    conn.respond(body=b"got:" + body)


def test_post_file_and_standard_input(pull, tmp_path):
    (tmp_path / "data.txt").write_bytes(b"0123456789")
    with ScriptServer(echo_post) as server:
        from_file = pull("/post=data.txt", f"{server.url}/form")
        from_stdin = pull("/post", "/mime=text/plain", f"{server.url}/form", input=b"a=1&b=2")
    assert from_file.returncode == 0, from_file.stderr
    assert from_file.stdout == b"got:0123456789"
    assert from_stdin.stdout == b"got:a=1&b=2"
    start = f"POST /form HTTP/1.0\r\nHost:127.0.0.1:{server.port}\r\n".encode()
    assert server.heads == [
        start + b"Accept:*/*\r\nAccept-Language:en\r\nUser-Agent:Pagepull/2.1\r\n"
        b"Content-length:10\r\nContent-type:application/x-www-form-urlencoded\r\n\r\n",
        start + b"Accept:*/*\r\nAccept-Language:en\r\nUser-Agent:Pagepull/2.1\r\n"
        b"Content-length:7\r\nContent-type:text/plain\r\n\r\n",
    ]


def test_post_without_length_sends_the_body_until_done(pull, tmp_path):
    (tmp_path / "data.bin").write_bytes(bytes(range(256)) * 100)

    def script(conn):
        head = conn.read_head()
        conn.respond(body=head + conn.read_body(25600))

    with ScriptServer(script) as server:
        done = pull("/nol", "/post=data.bin", f"{server.url}/")
    assert done.returncode == 0, done.stderr
    assert b"Content-length" not in done.stdout
    assert done.stdout.endswith(bytes(range(256)) * 100)


def test_early_answer_stops_the_upload(pull, tmp_path):
    (tmp_path / "big.bin").write_bytes(b"x" * 3_000_000)
    with ScriptServer(answer(b"HTTP/1.0 500 Server Error", [], b"broken page\n")) as server:
        done = pull("/post=big.bin", f"{server.url}/upload")
    assert done.returncode == 500 % 256
    assert done.stdout == b""
    assert done.stderr == (b"ERROR #32: HTTP 500 Server Error.\nReported by '127.0.0.1'.\n"
                           b"broken page\n")


def test_not_found_prints_two_lines_and_is_recorded(pull, home):
    with ScriptServer(answer(b"HTTP/1.1 404 Not Found", [], b"")) as server:
        done = pull(f"{server.url}/gone")
    assert done.returncode == 404 % 256
    assert done.stderr == b"ERROR #32: HTTP 404 Not Found.\nReported by '127.0.0.1'.\n"
    assert get_value(home, "HKLM", r"Software\Brimwell", "Error") == (
        b"ERROR #32: HTTP 404 Not Found.\nReported by '127.0.0.1'.\0")
    with ScriptServer(answer(*OK_HTML)) as server:
        assert pull(f"{server.url}/").returncode == 0
    assert get_value(home, "HKLM", r"Software\Brimwell", "Error") is None


def test_an_outcome_that_cannot_be_recorded_is_said(pull, home):
    with ScriptServer(answer(b"HTTP/1.1 404 Not Found", [], b"")) as server:
        pull(f"{server.url}/gone")  # leaves an "Error" value behind
        refuse_value_writes(home)
        failed = pull(f"{server.url}/gone")
    assert failed.returncode == 404 % 256
    assert failed.stderr == (b"ERROR #32: HTTP 404 Not Found.\nReported by '127.0.0.1'.\n"
                             b"ERROR #998: Unable to report error#404\n")
    refused = pull("/nosuch", "http://127.0.0.1:1/")
    assert refused.returncode == 19
    assert refused.stderr == (b"ERROR #19: Unknown option '/nosuch'.\n"
                              b"ERROR #998: Unable to report error#19\n")
    with ScriptServer(answer(*OK_HTML)) as server:
        done = pull(f"{server.url}/")
    assert (done.returncode, done.stdout) == (0, b"<p>hi</p>\n")
    assert done.stderr == b"ERROR #998: Unable to report error#0\n"
    assert get_value(home, "HKLM", r"Software\Brimwell", "Error") == (
        b"ERROR #32: HTTP 404 Not Found.\nReported by '127.0.0.1'.\0")


def redirecting(locations, final=OK_HTML):
    """Answers 302 with each location in turn, then `final`."""
    pending = list(locations)

    def script(conn):
        conn.read_head()
        if pending:
            conn.respond(b"HTTP/1.0 302 Found", [b"Location: " + pending.pop(0) + b" "], b"moved")
        else:
            conn.respond(*final)
    return script


def request_lines(server):
    return [head.split(b"\r\n")[0] for head in server.heads]


def test_redirects_follow_the_location(pull):
    with ScriptServer(redirecting([b"page2.htm", b"/top.htm", b"sub/x y\tz\x7f",
                                   b"http://127.0.0.1:PORT/abs"])) as server:
        server.script = redirecting([b"page2.htm", b"/top.htm", b"sub/x y\tz\x7f",
                                     f"http://127.0.0.1:{server.port}/abs".encode()])
        done = pull(f"{server.url}/dir/page.htm?a=/x")
    assert done.returncode == 0, done.stderr
    assert done.stdout == b"<p>hi</p>\n"
    assert request_lines(server) == [
        b"GET /dir/page.htm?a=/x HTTP/1.0", b"GET /dir/page2.htm HTTP/1.0",
        b"GET /top.htm HTTP/1.0", b"GET /sub/x%20y%09z%7F HTTP/1.0", b"GET /abs HTTP/1.0"]


def test_redirects_are_bounded(pull):
    with ScriptServer(redirecting([b"/again"] * 20)) as server:
        assert pull(f"{server.url}/").returncode == 0
    with ScriptServer(redirecting([b"/again"] * 21)) as server:
        done = pull(f"{server.url}/")
    assert done.returncode == 38
    assert done.stderr == b"ERROR #38: Host '127.0.0.1' redirected more than 20 times in a row.\n"
    assert len(server.heads) == 21


def test_redirect_elsewhere_drops_the_credentials(pull):
    with ScriptServer(answer(*OK_HTML)) as other:
        with ScriptServer(redirecting([b"/same", f"{other.url}/there".encode()])) as first:
            done = pull("/u=me", "/p=pw", f"{first.url}/")
    assert done.returncode == 0, done.stderr
    assert [b"Authorization" in head for head in first.heads + other.heads] == [True, True, False]


@pytest.mark.parametrize("options, status, location, message", [
    (["/nofol"], b"HTTP/1.0 302 Found", b"/elsewhere",
     b"ERROR #32: HTTP 302 Found.\nReported by '127.0.0.1'.\n"),
    (["/nofollow"], b"HTTP/1.0 301 Moved Permanently", b"/elsewhere",
     b"ERROR #32: HTTP 301 Moved Permanently.\nReported by '127.0.0.1'.\n"),
    # Nowhere to go: the redirect is the final answer, and says so.
    ([], b"HTTP/1.0 302 Found", b"", b"ERROR #32: HTTP 302 Found.\nReported by '127.0.0.1'.\n"),
], ids=["nofol", "nofollow", "no-location"])
def test_redirects_not_followed(pull, options, status, location, message):
    with ScriptServer(answer(status, [b"Location: " + location], b"body")) as server:
        done = pull(*options, f"{server.url}/")
    assert done.returncode == int(status.split()[1]) % 256
    assert done.stderr == message + b"body"
    assert len(server.heads) == 1


def test_unauthorised_quiet(pull):
    def script(conn):
        conn.read_head()
        conn.respond(b"HTTP/1.0 401 Unauthorized", [b"WWW-Authenticate: Basic realm=x"], b"no")

    with ScriptServer(script) as server:
        done = pull("/q", f"{server.url}/")
    assert done.returncode == 31
    assert done.stderr == b"ERROR #31: Authorization failed '127.0.0.1'.\n"


def test_output_files(pull, tmp_path):
    body = bytes(range(256)) * 1000
    with ScriptServer(answer(b"HTTP/1.0 200 OK", [b"Content-Type: image/gif"], body)) as server:
        (tmp_path / "out").mkdir()
        done = pull(f"{server.url}/", r"out\page.bin")
        unwritable = pull(f"{server.url}/", "no/such/dir/page.bin")
        to_stdout = pull(f"{server.url}/", "$stdout")
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "out" / "page.bin").read_bytes() == body
    assert unwritable.returncode == 42
    assert unwritable.stderr == b"ERROR #42: Cannot write to file 'no/such/dir/page.bin'.\n"
    assert to_stdout.stdout == body


def test_unreadable_post_sources(pull, tmp_path):
    (tmp_path / "folder").mkdir()
    for source in ["missing.txt", "folder"]:
        done = pull(f"/post={source}", "http://127.0.0.1:1/")
        assert done.returncode == 43
        assert done.stderr == f"ERROR #43: Cannot read from file '{source}'.\n".encode()


SPOOL_LIMIT = 256 << 20


def pull_from_zero(home, args, tmpdir=None, wrapper=(), largest_file=SPOOL_LIMIT):
    """pagepull posting /dev/zero, its standard input also /dev/zero, to a port nobody serves;
    files it writes may not grow past `largest_file`."""
    env = {**os.environ, **NO_PROXY_ENV, "QUARTET_HOME": str(home)}
    env.pop("TMPDIR", None)
    if tmpdir:
        env["TMPDIR"] = str(tmpdir)
    limit = (largest_file, largest_file)
    with open("/dev/zero", "rb") as zero:
        return subprocess.run([*wrapper, str(BIN / "pagepull"), *args, "http://127.0.0.1:1/"],
                              stdin=zero, capture_output=True, env=env, timeout=120,
                              preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, limit))


def test_endless_post_stops_at_the_spool_limit(home, tmp_path):
    spool = tmp_path / "spool"
    spool.mkdir()
    # From a device, spooled in $TMPDIR; from a pipe, in the Quartet home's own folder.
    for args, source, folder in [(["/post=/dev/zero"], "/dev/zero", spool),
                                 (["/post"], "$STDIN", home / "tmp")]:
        done = pull_from_zero(home, args, spool if folder == spool else None)
        assert done.stderr == (f"ERROR #44: POST data from '{source}' is longer than "
                               f"{SPOOL_LIMIT} bytes.\n").encode()
        assert done.returncode == 44
        assert list(folder.iterdir()) == []


def test_post_spool_beyond_the_file_size_limit(home, tmp_path):
    done = pull_from_zero(home, ["/post"], tmp_path, largest_file=1 << 20)
    assert done.stderr == (f"ERROR #45: Cannot store POST data from '$STDIN' in '{tmp_path}': "
                           "File too large.\n").encode()
    assert done.returncode == 45


def test_endless_post_on_a_full_disk(home, tmp_path):
    mount = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o size=1m tmpfs "$0" && exec "$@"']
    spool = tmp_path / "small"
    spool.mkdir()
    if subprocess.run([*mount, spool, "true"], capture_output=True).returncode != 0:
        pytest.skip("needs a private mount namespace (root) for a small tmpfs")
    done = pull_from_zero(home, ["/post"], spool, wrapper=[*mount, spool])
    assert done.stderr == (f"ERROR #45: Cannot store POST data from '$STDIN' in '{spool}': "
                           "No space left on device.\n").encode()
    assert done.returncode == 45


@pytest.mark.parametrize("reply, number", [
    (b"", 37),
    (b"<html>old server</html>\n", 36),
    (b"HTTP/1.0 000 Zero\r\n\r\n", 36),
    (b"HTTP/1.0 200 OK\r\n" + b"X-Endless: yes\r\n" * 20000, 39),
    (b"HTTP/1.0 200 OK\r\n" + b"x" * 300_000, 39),
], ids=["nothing", "old-server", "status-zero", "endless-headers", "no-line-feed"])
def test_broken_answers(pull, reply, number):
    def script(conn):
        conn.read_head()
        conn.send(reply)

    with ScriptServer(script) as server:
        done = pull(f"{server.url}/")
    assert done.returncode == number
    assert done.stderr.startswith(f"ERROR #{number}: ".encode())
    assert b"'127.0.0.1'" in done.stderr


def test_head_ending_with_the_connection(pull):
    with ScriptServer(lambda conn: (conn.read_head(), conn.send(b"HTTP/1.0 200 OK"))) as server:
        done = pull(f"{server.url}/")
    assert done.returncode == 0, done.stderr
    assert done.stdout == b""


def test_silent_server_times_out(pull):
    def script(conn):
        conn.read_head()
        time.sleep(4)

    with ScriptServer(script) as server:
        started = time.monotonic()
        done = pull("/t=0.5", f"{server.url}/")
        waited = time.monotonic() - started
    assert done.returncode == 37
    assert done.stderr == b"ERROR #37: Host '127.0.0.1' did not reply.\n"
    # Two seconds for an early answer, then the time-out, raised to one second.
    assert waited >= 2.9


def stall(conn):
    time.sleep(3)


def reset(conn):
    time.sleep(0.3)
    conn.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


@pytest.mark.parametrize("ending,reason", [
    (stall, b"the server sent nothing for 1 second"),
    (reset, b"the connection failed: Connection reset by peer"),
], ids=["stall", "reset"])
def test_body_ends_midway(pull, ending, reason):
    """The message says little, so a line names the cause; what came stays written."""
    def script(conn):
        conn.read_head()
        conn.respond(body=b"partial")
        ending(conn)

    with ScriptServer(script) as server:
        done = pull("/t=1", f"{server.url}/")
    assert done.returncode == 5
    assert done.stderr == b"ERROR #5: Error receving data from socket.\n" + reason + b"\n"
    assert done.stdout == b"partial"


@pytest.mark.parametrize("url, number, message", [
    ("https://127.0.0.1:1/", 3, b"ERROR #3: Error connecting to host '127.0.0.1'.\n"),
    ("ftp://srv/x", 34, b"ERROR #34: URL 'ftp://srv/x'. Only HTTP is supported.\n"),
    ("http:///x", 33, b"ERROR #33: URL '/x'. No address specified.\n"),
    ("http://srv:0/", 35, b"ERROR #35: URL 'srv:0/'. Port must be a positive integer, or empty.\n"),
    ("http://no-such-host.invalid/", 2,
     b"ERROR #2: Error resolving host name 'no-such-host.invalid'.\n"),
    ("http://h/" + "p" * 5000, 40, None),
    ("http://h/" + "p" * 1010, 40, None),
], ids=["https-refused", "ftp", "no-host", "port-zero", "unknown-host", "huge", "request-line"])
def test_bad_urls(pull, url, number, message):
    done = pull(url)
    assert done.returncode == number
    if message:
        assert done.stderr == message
    else:
        assert done.stderr.startswith(b"ERROR #40: URL 'http://h/ppp")


def test_connection_refused_and_connect_time_out(pull):
    with ScriptServer(answer()) as server:
        port = server.port
    done = pull(f"http://127.0.0.1:{port}/")
    assert done.returncode == 3
    assert done.stderr == b"ERROR #3: Error connecting to host '127.0.0.1'.\n"

    import socket
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    fillers = []
    for _ in range(8):
        filler = socket.socket()
        filler.setblocking(False)
        filler.connect_ex(listener.getsockname())
        fillers.append(filler)
    try:
        done = pull("/t=1", f"http://127.0.0.1:{listener.getsockname()[1]}/")
    finally:
        for filler in fillers:
            filler.close()
        listener.close()
    assert done.returncode == 2
    assert done.stderr == b"ERROR #-2: Unknown Error.\n'127.0.0.1' did not accept the connection in time\n"


@pytest.mark.parametrize("options,credentials,blanked", [
    (["/u=me", "/pass=hunter2"], "", b"/pass=       \0"),
    ([], "me:hunter2@", b"http://me:       @127.0.0.1:"),
], ids=["option", "url"])
def test_password_leaves_the_process_list(run, home, options, credentials, blanked):
    import subprocess
    import os
    from conftest import BIN, refuse_value_writes

    def script(conn):
        heads.append(conn.read_head())
        time.sleep(1.5)
        conn.respond(body=b"ok")

    heads = []
    with ScriptServer(script) as server:
        env = {**os.environ, **NO_PROXY_ENV, "QUARTET_HOME": str(home)}
        url = server.url.replace("//", "//" + credentials)
        process = subprocess.Popen([str(BIN / "pagepull"), *options, url],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(0.7)
        with open(f"/proc/{process.pid}/cmdline", "rb") as cmdline:
            shown = cmdline.read()
        out, err = process.communicate(timeout=20)
    assert process.returncode == 0, err
    assert b"hunter2" not in shown
    assert blanked in shown
    assert out == b"ok"
    assert b"Authorization:Basic " + base64.b64encode(b"me:hunter2") in heads[0]


def test_redirected_post_sends_the_whole_body_again(pull):
    calls = []

    def script(conn):
        calls.append(1)
        if len(calls) == 1:
            conn.read_head()
            conn.respond(b"HTTP/1.0 302 Found", [b"Location: /second"])
        else:
            echo_post(conn)

    with ScriptServer(script) as server:
        done = pull("/post", f"{server.url}/first", input=b"piped body")
    assert done.returncode == 0, done.stderr
    assert done.stdout == b"got:piped body"
    assert request_lines(server) == [b"POST /first HTTP/1.0", b"POST /second HTTP/1.0"]
