"""pagepull over its own SSL 3.0 / 2.0 engine against the old-protocol peer's s_server -WWW on
loopback, with a root and leaves made here by Debian's openssl and the root named by the
"TrustedRoots" setting."""
import base64
import hashlib
import os
import select
import socket
import struct
import subprocess
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from conftest import BIN
from pagepull_peers import (NO_PROXY_ENV, OWN_KEY, ScriptServer, Session, Tinyproxy,  # noqa: F401
                            free_port, pull, set_value, wait_for_peer)

PEER = Path(os.environ.get("QUARTET_SSL_PEER", Path(os.environ.get(
    "QUARTET_SOURCE_DIR", Path(__file__).resolve().parents[2])) / "../shared/tools/ssl-peer/openssl"))
SSL3 = ["-no_ssl2", "-no_tls1", "-no_tls1_1", "-no_tls1_2"]
PAGE = b"<html>\r\n<p>legacy page</p>\r\n</html>\n"
REJECTED = b"ERROR #-6986: Unknown Error.\n"



def openssl(folder, *args):
    subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)


def make_root(folder, name):
    openssl(folder, "req", "-x509", "-md5", "-newkey", "rsa:1024", "-nodes", "-keyout",
            f"{name}.key", "-out", f"{name}.pem", "-subj", f"/CN={name}", "-days", "30")
    openssl(folder, "x509", "-in", f"{name}.pem", "-outform", "DER", "-out", f"{name}.der")


def make_leaf(folder, name, host, root, days=30, alt_names=None):
    openssl(folder, "req", "-new", "-newkey", "rsa:1024", "-nodes", "-keyout", f"{name}.key",
            "-out", f"{name}.csr", "-subj", f"/CN={host}")
    extensions = []
    if alt_names:
        (folder / f"{name}.ext").write_text(f"subjectAltName={alt_names}\n")
        extensions = ["-extfile", f"{name}.ext"]
    openssl(folder, "x509", "-req", "-md5", "-in", f"{name}.csr", "-CA", f"{root}.pem",
            "-CAkey", f"{root}.key", "-CAcreateserial", "-out", f"{name}.pem", "-days", str(days),
            *extensions)


@pytest.fixture(scope="module")
def pki(tmp_path_factory):
    folder = tmp_path_factory.mktemp("pki")
    make_root(folder, "root")
    make_root(folder, "other")
    make_leaf(folder, "leaf", "localhost", "root")
    make_leaf(folder, "elsewhere", "elsewhere.example", "root")
    make_leaf(folder, "expired", "localhost", "root", days=-1)
    make_leaf(folder, "both", "localhost", "root", alt_names="DNS:localhost,IP:::1")
    (folder / "bundle.pem").write_bytes((folder / "other.pem").read_bytes() +
                                        (folder / "root.pem").read_bytes())
    return folder


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    root = tmp_path_factory.mktemp("site")
    (root / "index.html").write_bytes(PAGE)
    (root / "large.bin").write_bytes(os.urandom(5 << 20) + b"end")
    return root


class Peer:
    """s_server -WWW serving the site with a leaf of the pki and the root in its chain."""

    def __init__(self, pki, site, args, leaf="leaf", env=None, naccept=None, serve="-WWW"):
        if not PEER.exists():
            pytest.skip(f"no SSL 3.0 / 2.0 peer at {PEER}")
        self.port = free_port()
        command = [str(PEER), "s_server", "-accept", str(self.port), *([serve] if serve else []), "-cert",
                   str(pki / f"{leaf}.pem"), "-key", str(pki / f"{leaf}.key"), *args]
        # An SSL 2.0 server sends its certificate alone.
        if "-ssl2" not in args:
            command += ["-cert_chain", str(pki / "root.pem")]
        if naccept:
            command += ["-naccept", str(naccept + 1)]  # the probe below is one
        self.process = subprocess.Popen(command, cwd=site, bufsize=0,
                                        stdin=subprocess.DEVNULL if serve else subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        env={**os.environ, **(env or {})})
        self.said = wait_for_peer(self.process, self.port)
        self.url = f"https://localhost:{self.port}"

    def request(self, body_length=0):
        """The next request head and body, as the peer relays them (serve="")."""
        while not ((start := min((at for at in (self.said.find(b"GET /"), self.said.find(b"POST /"))
                                  if at >= 0), default=-1)) >= 0 and
                   (end := self.said.find(b"\r\n\r\n", start)) >= 0 and
                   len(self.said) >= end + 4 + body_length):
            ready, _, _ = select.select([self.process.stdout], [], [], 10)
            chunk = os.read(self.process.stdout.fileno(), 65536) if ready else b""
            assert chunk, f"no request came: {self.said!r}"
            self.said += chunk
        head, body = self.said[start:end + 4], self.said[end + 4:end + 4 + body_length]
        self.said = self.said[end + 4 + body_length:]
        return head, body

    def answer(self, response):
        """Sends the response in one piece, then the line that makes the peer close."""
        self.process.stdin.write(response)
        time.sleep(0.2)
        self.process.stdin.write(b"q\n")

    def output(self):
        """What the peer printed, once it ended by itself."""
        return self.process.communicate(timeout=20)[0]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.communicate(timeout=10)


@pytest.fixture
def trust(home, pki):
    """trust(name) names a file of the pki as the "TrustedRoots" setting."""
    def setter(name):
        set_value(home, "HKLM", OWN_KEY, "TrustedRoots", "string", str(pki / name))
    return setter


@pytest.mark.parametrize("args,described", [
    (SSL3 + ["-cipher", "RC4-MD5"], b"SSL 3.0 RC4-MD5"),
    (SSL3 + ["-cipher", "EXP-RC4-MD5"], b"SSL 3.0 EXP-RC4-MD5"),
    (["-ssl3", "-cipher", "RC4-MD5"], b"SSL 3.0 RC4-MD5"),
    (["-ssl2"], b"SSL 2.0 RC4-MD5"),
], ids=["rc4", "export", "ssl3-only", "ssl2"])
def test_pages_byte_for_byte(pull, pki, site, trust, tmp_path, args, described):
    trust("root.pem")
    with Peer(pki, site, args) as peer:
        page = pull("/verbose", "/secure=legacy", f"{peer.url}/index.html")
        large = pull(f"{peer.url}/large.bin", "large.bin")
    assert (page.returncode, page.stdout) == (0, PAGE), page.stderr
    assert page.stderr == b"pagepull: 'localhost' over " + described + b"\n"
    assert (large.returncode, large.stderr) == (0, b"")
    assert (tmp_path / "large.bin").read_bytes() == (site / "large.bin").read_bytes()


def cache_entries(path):
    data = path.read_bytes()
    assert data[0] == 1
    count, at, entries = struct.unpack_from("<I", data, 1)[0], 5, []
    for _ in range(count):
        key_length, value_length = struct.unpack_from("<II", data, at)
        at += 8
        entries.append((data[at:at + key_length], data[at + key_length:at + key_length + value_length]))
        at += key_length + value_length
    assert at == len(data)
    return entries


@pytest.mark.parametrize("args", [SSL3 + ["-cipher", "RC4-MD5"], ["-ssl2"]], ids=["ssl3", "ssl2"])
def test_second_run_resumes(pull, pki, site, trust, home, args):
    trust("root.pem")
    with Peer(pki, site, args, env={"PEER_CLOSE_NOTIFY": "1"}, naccept=2) as peer:
        first = pull(f"{peer.url}/index.html")
        anon = (home / "anon.key").read_bytes()
        second = pull(f"{peer.url}/index.html")
        printed = peer.output()
    assert (first.returncode, first.stdout, second.returncode, second.stdout) == (0, PAGE, 0, PAGE)
    assert b"1 session cache hits" in printed, printed
    [(key, value)] = cache_entries(home / "pagepull.db")
    assert key == hashlib.sha1(f"localhost:{peer.port}".encode()).digest()[:8]
    assert struct.unpack_from("<I", value, 36)[0] == (2 if "-ssl2" in args else 0x300)
    assert len(anon) == 136 and (home / "anon.key").read_bytes() == anon
    assert (home / "pagepull.db").stat().st_mode & 0o777 == 0o600
    assert (home / "anon.key").stat().st_mode & 0o777 == 0o600


def test_cache_of_another_format_is_not_used(pull, pki, site, trust, home):
    trust("root.pem")
    home.mkdir(parents=True, exist_ok=True)
    (home / "pagepull.db").write_bytes(b"\x02" + bytes(20))
    with Peer(pki, site, SSL3, env={"PEER_CLOSE_NOTIFY": "1"}) as peer:
        done = pull(f"{peer.url}/index.html")
    assert (done.returncode, done.stdout) == (0, PAGE)
    assert (home / "pagepull.db").read_bytes() == b"\x01\0\0\0\0"


@pytest.mark.parametrize("leaf,trusted,secure,reason", [
    ("leaf", "other.pem", "legacy", b"certificate 'CN=root' at the top of the chain is not a trusted root"),
    ("elsewhere", "root.pem", "legacy", b"certificate 'CN=elsewhere.example' is not valid for 'localhost'"),
    ("expired", "root.pem", "legacy", b"certificate 'CN=localhost' expired on "),
    ("leaf", None, "legacy", b"certificate 'CN=root' at the top of the chain is not a trusted root"),
    ("elsewhere", "root.pem", "auto", b"certificate 'CN=elsewhere.example' is not valid for 'localhost'"),
], ids=["untrusted-root", "other-host", "expired", "built-in-roots", "auto-is-final"])
def test_certificate_rejections(pull, pki, site, trust, tmp_path, leaf, trusted, secure, reason):
    if trusted:
        trust(trusted)
    with Peer(pki, site, SSL3, leaf=leaf) as peer:
        done = pull(f"/secure={secure}", f"{peer.url}/index.html", "out.html")
    assert (done.returncode, done.stdout) == ((8000 - 6986) % 256, b"")
    assert done.stderr.startswith(REJECTED + reason) and done.stderr.count(b"\n") == 2, done.stderr
    assert not (tmp_path / "out.html").exists()


def alert(description):
    def script(conn):
        conn.sock.recv(4096)
        conn.send(bytes([21, 3, 0, 0, 2, 2, description]))
    return script


def answer(record):
    def script(conn):
        conn.sock.recv(4096)
        conn.send(record)
    return script


# A ServerHello of TLS 1.0 (version 3.1), and an SSL 2.0 ERROR NO-CIPHER-ERROR.
TLS10_HELLO = (bytes([22, 3, 1, 0, 42, 2, 0, 0, 38, 3, 1]) + bytes(32) + bytes([0, 0, 4, 0]))
SSL2_NO_CIPHER = bytes([0x80, 3, 0, 0, 1])


def silent(conn):
    conn.sock.recv(4096)
    time.sleep(3)


def hang_up(conn):
    conn.sock.recv(4096)


@pytest.mark.parametrize("script,secure,code,reason", [
    (alert(40), "legacy", -6994, b"the server sent the fatal alert handshake_failure (40) to a "
                                 b"hello offering only RC4-MD5, EXP-RC4-MD5"),
    (alert(70), "legacy", -6994, b"the server sent the fatal alert protocol_version (70)"),
    (alert(48), "auto", -6994, b"the server sent the fatal alert unknown_ca (48)"),
    (answer(TLS10_HELLO), "legacy", -6999,
     b"the server answered with protocol version 3.1, not SSL 3.0 (try /secure=modern)"),
    (answer(SSL2_NO_CIPHER), "legacy", -6996,
     b"the server sent the SSL 2.0 error NO-CIPHER-ERROR (1)"),
    (silent, "legacy", -6992, b"the server sent nothing for 1 second during the handshake"),
    (hang_up, "legacy", -6992, b"the server closed the connection during the handshake"),
], ids=["handshake-failure", "protocol-version", "unknown-ca", "tls-hello", "ssl2-error",
        "silent", "hang-up"])
def test_handshake_failures_say_why(pull, tmp_path, script, secure, code, reason):
    with ScriptServer(script) as server:
        done = pull("/t=1", f"/secure={secure}", f"https://127.0.0.1:{server.port}/", "out.html")
    assert (done.returncode, done.stdout) == ((8000 + code) % 256, b"")
    assert done.stderr == f"ERROR #{code}: Unknown Error.\n".encode() + reason + b"\n"
    assert not (tmp_path / "out.html").exists()


@pytest.mark.parametrize("cipher", ["NULL-MD5", "ADH-RC4-MD5"])
def test_server_allowing_only_suites_never_offered(pull, pki, site, trust, tmp_path, cipher):
    """No encryption and no proof of the server are never offered: the server finds nothing in
    common and says so with a fatal handshake_failure alert."""
    trust("root.pem")
    openssl(pki, "dhparam", "-out", "dh.pem", "512")
    args = SSL3 + ["-cipher", cipher, "-dhparam", str(pki / "dh.pem")]
    with Peer(pki, site, args) as peer:
        done = pull("/secure=legacy", f"{peer.url}/index.html", "out.html")
    assert (done.returncode, done.stdout) == ((8000 - 6994) % 256, b"")
    assert done.stderr == (b"ERROR #-6994: Unknown Error.\nthe server sent the fatal alert "
                           b"handshake_failure (40) to a hello offering only RC4-MD5, "
                           b"EXP-RC4-MD5\n")
    assert not (tmp_path / "out.html").exists()


@pytest.mark.parametrize("name", ["root.der", "bundle.pem"])
def test_trusted_roots_in_der_and_pem(pull, pki, site, trust, name):
    trust(name)
    with Peer(pki, site, SSL3) as peer:
        done = pull(f"{peer.url}/index.html")
    assert (done.returncode, done.stdout) == (0, PAGE)


@pytest.mark.parametrize("content,reason", [
    (None, "No such file or directory"),
    (b"not a certificate\n", "no certificate in PEM or DER form"),
    (b"-----BEGIN CERTIFICATE-----\nMAMCAQA=\n-----END CERTIFICATE-----\n",
     "certificate 1 does not decode"),
], ids=["missing", "text", "bad-certificate"])
def test_unreadable_trusted_roots(pull, home, tmp_path, content, reason):
    path = tmp_path / "roots.pem"
    if content is not None:
        path.write_bytes(content)
    set_value(home, "HKLM", OWN_KEY, "TrustedRoots", "string", str(path))
    done = pull("https://localhost:1/index.html", "out.html")
    assert (done.returncode, done.stdout) == (70, b"")
    assert done.stderr == f"ERROR #70: Cannot read trusted roots from '{path}': {reason}.\n".encode()


def test_server_asking_for_a_client_certificate(pull, pki, site, trust):
    trust("root.pem")
    with Peer(pki, site, SSL3 + ["-verify", "1", "-CAfile", str(pki / "root.pem")]) as peer:
        done = pull(f"{peer.url}/index.html")
    assert (done.returncode, done.stdout) == (0, PAGE), done.stderr


def test_through_tinyproxy_connect(pull, pki, site, trust, tmp_path):
    trust("root.pem")
    with Peer(pki, site, SSL3) as peer, Tinyproxy(tmp_path / "proxy") as proxy:
        done = pull("/verbose", f"/proxy={proxy.setting}", f"{peer.url}/index.html")
        log = proxy.log.read_text()
    assert (done.returncode, done.stdout) == (0, PAGE), done.stderr
    assert f"through proxy '{proxy.setting}'".encode() in done.stderr
    assert "CONNECT" in log


def test_twenty_runs_at_once(pull, pki, site, trust, home):
    trust("root.pem")
    with Peer(pki, site, SSL3, env={"PEER_CLOSE_NOTIFY": "1"}) as peer:
        pull(f"{peer.url}/index.html")
        with ThreadPoolExecutor(20) as pool:
            runs = list(pool.map(lambda _: pull(f"{peer.url}/index.html"), range(20)))
    assert [(run.returncode, run.stdout) for run in runs] == [(0, PAGE)] * 20
    assert len(cache_entries(home / "pagepull.db")) == 1
    assert [p.name for p in home.iterdir() if p.name.startswith("pagepull.db.")] == []


def start_pull(home, *args):
    return subprocess.Popen([str(BIN / "pagepull"), *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, cwd=home.parent,
                            env={**os.environ, **NO_PROXY_ENV, "QUARTET_HOME": str(home)})


def test_redirect_between_pages(pki, site, trust, home):
    trust("root.pem")
    with Peer(pki, site, SSL3, serve="") as peer:
        run = start_pull(home, f"{peer.url}/dir/moved.html")
        first, _ = peer.request()
        peer.answer(b"HTTP/1.0 302 Found\r\nLocation: page.html\r\n\r\n")
        second, _ = peer.request()
        peer.answer(b"HTTP/1.0 200 OK\r\n\r\n" + PAGE)
        out, err = run.communicate(timeout=30)
    assert first.startswith(b"GET /dir/moved.html ") and second.startswith(b"GET /dir/page.html ")
    assert (run.returncode, out, err) == (0, PAGE, b"")


def test_post(pki, site, trust, home):
    trust("root.pem")
    body = b"form=" + os.urandom(1500).hex().encode()
    (home.parent / "form.txt").write_bytes(body)
    with Peer(pki, site, SSL3, serve="") as peer:
        run = start_pull(home, "/post=form.txt", f"{peer.url}/submit")
        head, sent = peer.request(len(body))
        peer.answer(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + sent)
        out, err = run.communicate(timeout=30)
    assert head.startswith(b"POST /submit ") and f"Content-length:{len(body)}".encode() in head
    assert (run.returncode, out, err) == (0, body, b"")


def test_prompt_after_401(pki, site, trust, home):
    trust("root.pem")
    with Peer(pki, site, SSL3, serve="") as peer:
        session = Session(home, "/u=bob", f"{peer.url}/private.html")
        peer.request()
        peer.answer(b"HTTP/1.0 401 Unauthorized\r\n\r\n")
        session.expect(b"Username: bob")
        session.type(b"\r")
        session.expect(b"Password: ")
        session.type(b"pw\r")
        head, _ = peer.request()
        peer.answer(b"HTTP/1.0 200 OK\r\n\r\nprivate page")
        finished = session.finish()
    assert b"Authorization:Basic " + base64.b64encode(b"bob:pw") + b"\r\n" in head
    assert finished == (0, b"private page", b"")


class Relay:
    """A man in the middle on a free loopback port, towards `port`. The first connection is
    bent by `bend` (None forwards untouched): "ssl2-export" rewrites the SSL 2.0-format hello
    into an SSL 2.0-only one offering EXP-RC4-MD5; "flip", "cut" and "reset" spoil the server's
    tenth application record (a bit of its body, the connection closed half way through it, a
    TCP reset in its place); "flip-head" spoils the first one, which holds the response head;
    "spoil-up" flips a bit of every record the client sends after its
    request. The client's first record on each connection is kept in `hellos`."""

    def __init__(self, port, bend=None):
        self.port, self.target, self.bend, self.hellos = free_port(), port, bend, []
        self.listener = socket.create_server(("127.0.0.1", self.port))
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        first = True
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            bend, first = (self.bend if first else None), False
            threading.Thread(target=self._serve, args=(client, bend), daemon=True).start()

    @staticmethod
    def _exactly(sock, count):
        data = b""
        while len(data) < count:
            chunk = sock.recv(count - len(data))
            if not chunk:
                raise OSError("closed")
            data += chunk
        return data

    def _serve(self, client, bend):
        server = socket.create_connection(("127.0.0.1", self.target))
        try:
            head = self._exactly(client, 2)
            hello = self._exactly(client, ((head[0] & 0x7F) << 8) | head[1])
            self.hellos.append(hello)
            if bend == "ssl2-export":
                specs, session, challenge = struct.unpack(">HHH", hello[3:9])
                at = 9 + specs
                hello = (b"\x01\x00\x02" + struct.pack(">HHH", 3, session, challenge) +
                         b"\x02\x00\x80" + hello[at:at + session + challenge])
            server.sendall(bytes([0x80 | len(hello) >> 8, len(hello) & 0xFF]) + hello)
            self._relay(client, server, bend)
        except OSError:
            pass
        finally:
            for sock in (client, server):
                sock.close()

    @staticmethod
    def _records(pending):
        """The complete SSL 3.0 records at the start of pending, and what is left."""
        records = []
        while len(pending) >= 5 and len(pending) >= 5 + struct.unpack(">H", pending[3:5])[0]:
            end = 5 + struct.unpack(">H", pending[3:5])[0]
            records.append(pending[:end])
            pending = pending[end:]
        return records, pending

    def _relay(self, client, server, bend):
        """Both ways in one loop, record by record once SSL 3.0 records come from the server."""
        down, up, application, requested, raw = b"", b"", 0, False, False
        while True:
            ready, _, _ = select.select([client, server], [], [], 30)
            if not ready:
                return
            if client in ready:
                chunk = client.recv(65536)
                if not chunk:
                    return
                records, up = self._records(up + chunk)
                for record in records:
                    if requested and bend == "spoil-up":
                        record = record[:-1] + bytes([record[-1] ^ 1])
                    requested = requested or record[0] == 23
                    server.sendall(record)
            if server not in ready:
                continue
            chunk = server.recv(65536)
            if not chunk:
                client.sendall(down)
                return
            down += chunk
            raw = raw or bool(down[0] & 0x80)  # an SSL 2.0 answer goes through as it is
            if raw:
                client.sendall(down)
                down = b""
                continue
            records, down = self._records(down)
            for record in records:
                application += record[0] == 23
                if application == 1 and bend == "flip-head":
                    record = record[:-1] + bytes([record[-1] ^ 1])
                if application == 10 and bend == "flip":
                    record = record[:-1] + bytes([record[-1] ^ 1])
                elif application == 10 and bend == "cut":
                    client.sendall(record[:len(record) // 2])
                    return
                elif application == 10 and bend == "reset":
                    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                      struct.pack("ii", 1, 0))
                    return
                client.sendall(record)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.listener.close()


BOTH = ["-no_tls1", "-no_tls1_1", "-no_tls1_2", "-cipher", "RC4-MD5:EXP-RC4-MD5"]


def test_rewritten_hello_gets_no_ssl2_session(pull, pki, site, trust, home):
    """A relay that turns the hello into an SSL 2.0-only one offering the export kind gets no
    session from a server that speaks SSL 3.0 too: the key carries the rollback mark. The next
    run, with the relay passing everything on, sends the normal hello and gets SSL 3.0."""
    trust("root.pem")
    with Peer(pki, site, BOTH) as peer, Relay(peer.port, bend="ssl2-export") as relay:
        bent = pull("/verbose", "/secure=legacy", f"https://localhost:{relay.port}/index.html")
        straight = pull("/verbose", "/secure=legacy", f"https://localhost:{relay.port}/index.html")
    assert bent.returncode != 0 and bent.stdout == b"" and b"SSL 2.0" not in bent.stderr
    assert (straight.returncode, straight.stdout) == (0, PAGE), straight.stderr
    assert straight.stderr == b"pagepull: 'localhost' over SSL 3.0 RC4-MD5\n"
    assert [hello[:3] for hello in relay.hellos] == [b"\x01\x03\x00"] * 2
    assert all(struct.unpack_from("<I", value, 36)[0] == 0x300
               for _, value in cache_entries(home / "pagepull.db"))


@pytest.mark.parametrize("bend,code,reason", [
    ("flip", -6996, b"a record from the server failed its integrity check (bad MAC)"),
    ("cut", -6992, b"the server closed the connection in the middle of a record"),
    ("reset", -6992, b"the connection failed"),
])
def test_body_cut_by_the_secure_layer_fails(pull, pki, site, trust, tmp_path, bend, code, reason):
    """Without a Content-Length only a close between records ends the body; the bytes that came
    before the failure stay in the file."""
    trust("root.pem")
    with Peer(pki, site, SSL3 + ["-cipher", "RC4-MD5"]) as peer, Relay(peer.port, bend) as relay:
        done = pull("/secure=legacy", f"https://localhost:{relay.port}/large.bin", "large.bin")
    assert (done.returncode, done.stdout) == ((8000 + code) % 256, b"")
    assert done.stderr == f"ERROR #{code}: Unknown Error.\n".encode() + reason + b"\n"
    written = (tmp_path / "large.bin").read_bytes()
    assert len(written) < (site / "large.bin").stat().st_size
    assert written or bend == "reset"  # a reset may drop what the socket held
    assert (site / "large.bin").read_bytes().startswith(written)


def test_head_cut_by_the_secure_layer_fails(pull, pki, site, trust, tmp_path):
    trust("root.pem")
    with Peer(pki, site, SSL3 + ["-cipher", "RC4-MD5"]) as peer, \
            Relay(peer.port, "flip-head") as relay:
        done = pull("/secure=legacy", f"https://localhost:{relay.port}/index.html", "out.html")
    assert (done.returncode, done.stdout) == ((8000 - 6996) % 256, b"")
    assert done.stderr == (b"ERROR #-6996: Unknown Error.\n"
                           b"a record from the server failed its integrity check (bad MAC)\n")
    assert not (tmp_path / "out.html").exists()


def test_fatal_alert_mid_body_fails(pki, site, trust, home):
    """The server asks for a new handshake in the middle of the body, the relay spoils the
    client's answer, and the server's fatal bad_record_mac alert ends the run; what came before
    it stays in the file."""
    trust("root.pem")
    with Peer(pki, site, SSL3 + ["-cipher", "RC4-MD5"], serve="") as peer, \
            Relay(peer.port, bend="spoil-up") as relay:
        run = start_pull(home, f"https://localhost:{relay.port}/page", "out.bin")
        peer.request()
        peer.process.stdin.write(b"HTTP/1.0 200 OK\r\n\r\nfirst part\n")
        time.sleep(0.3)
        peer.process.stdin.write(b"r\n")
        out, err = run.communicate(timeout=30)
    assert (run.returncode, out) == ((8000 - 6994) % 256, b""), err
    assert err.startswith(b"ERROR #-6994: Unknown Error.\nthe server sent the fatal alert "), err
    assert err.count(b"\n") == 2, err
    assert (home.parent / "out.bin").read_bytes() == b"first part\n"


def endless(record, delay=0.0):
    def script(conn):
        conn.sock.recv(4096)
        try:
            while True:
                conn.send(record)
                time.sleep(delay)
        except OSError:
            pass
    return script


@pytest.mark.parametrize("script,code,reason", [
    (endless(bytes([22, 3, 0, 0, 0])), -6996, b"the server sent more than 32 empty records in a row"),
    (endless(bytes([21, 3, 0, 0, 2, 1, 42])), -6996,
     b"the server sent more than 5 warning alerts in a row"),
    (endless(bytes([22, 3, 0, 0, 4, 0, 0, 0, 0]), 0.001), -6992,
     b"the server did not finish the handshake within 2 seconds"),
    (endless(bytes([22]), 0.4), -6992, b"the server did not finish the handshake within 2 seconds"),
], ids=["empty-records", "warnings", "hello-requests", "trickle"])
def test_stalls_end_within_their_bounds(pull, tmp_path, script, code, reason):
    """/t=1: nothing a server sends keeps the handshake going past twice the time-out."""
    with ScriptServer(script) as server:
        started = time.monotonic()
        done = pull("/t=1", "/secure=legacy", f"https://127.0.0.1:{server.port}/", "out.html")
        took = time.monotonic() - started
    assert (done.returncode, done.stdout) == ((8000 + code) % 256, b"")
    assert done.stderr == f"ERROR #{code}: Unknown Error.\n".encode() + reason + b"\n"
    assert took < 10
    assert not (tmp_path / "out.html").exists()


def test_sessions_kept_per_target(pull, pki, site, trust, home, tmp_path):
    """Two servers on IPv6, and two reached through one proxy, keep an entry each, under the
    digest of the host and port the URL names."""
    trust("root.pem")
    env = {"PEER_CLOSE_NOTIFY": "1"}
    with Peer(pki, site, SSL3, leaf="both", env=env) as first, \
            Peer(pki, site, SSL3, leaf="both", env=env) as second, \
            Tinyproxy(tmp_path / "proxy") as proxy:
        runs = [pull(f"https://[::1]:{first.port}/index.html"),
                pull(f"https://[::1]:{second.port}/index.html"),
                pull(f"/proxy={proxy.setting}", f"{first.url}/index.html"),
                pull(f"/proxy={proxy.setting}", f"{second.url}/index.html")]
    assert [(run.returncode, run.stdout) for run in runs] == [(0, PAGE)] * 4, runs[0].stderr
    keys = {key for key, _ in cache_entries(home / "pagepull.db")}
    assert keys == {hashlib.sha1(f"{host}:{peer.port}".encode()).digest()[:8]
                    for host in ("::1", "localhost") for peer in (first, second)}
