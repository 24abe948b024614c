"""pagepull over TLS against real nginx servers on loopback (TLS 1.3 only and TLS 1.2 only),
with a certificate authority made here and trusted through SSL_CERT_FILE."""
import os
import re
import subprocess
import time
from pathlib import Path

import pytest

from pagepull_peers import (OWN_KEY, Nginx, ScriptServer, Session, Tinyproxy, free_port,  # noqa: F401
                            pull, set_value, wait_for_port)

PAGE = b"<html>\r\n<p>secure page</p>\r\n</html>\n"
SSL_PEER = Path(os.environ.get("QUARTET_SSL_PEER", Path(os.environ.get(
    "QUARTET_SOURCE_DIR", Path(__file__).resolve().parents[2])) / "../shared/tools/ssl-peer/openssl"))


def openssl(folder, *args):
    return subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True).stdout


def make_authority(folder, name):
    openssl(folder, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
            "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.pem", "-subj", f"/CN={name}",
            "-days", "2")


def make_leaf(folder, name, authority, days, names="DNS:localhost"):
    """A certificate for localhost only (or `names`), signed by `authority`; days -1 makes it
    expired."""
    openssl(folder, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", "/CN=localhost")
    (folder / "san.cnf").write_text(f"subjectAltName={names}\n")
    openssl(folder, "x509", "-req", "-in", f"{name}.csr", "-CA", f"{authority}.pem", "-CAkey",
            f"{authority}.key", "-CAcreateserial", "-out", f"{name}.pem", "-days", str(days),
            "-extfile", "san.cnf")


def echo(conn):
    """Answers a request with its own body, after reading all of it."""
    while b"\r\n\r\n" not in conn.data:
        chunk = conn.sock.recv(65536)
        if not chunk:
            return
        conn.data += chunk
    head, _, conn.data = conn.data.partition(b"\r\n\r\n")
    length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
    conn.respond(headers=[b"Content-Type: application/octet-stream"], body=conn.read_body(length))


@pytest.fixture(scope="module")
def pki(tmp_path_factory):
    folder = tmp_path_factory.mktemp("pki")
    make_authority(folder, "ca")
    make_authority(folder, "other")
    make_leaf(folder, "leaf", "ca", 2)
    make_leaf(folder, "expired", "ca", -1)
    make_leaf(folder, "by-address", "ca", 2, "IP:127.0.0.1")
    make_leaf(folder, "by-name", "ca", 2, "DNS:127.1,DNS:0x7f.0.0.1")
    (folder / "htpasswd").write_bytes(b"bob:" + openssl(folder, "passwd", "-apr1", "pw"))
    return folder


@pytest.fixture(scope="module")
def servers(pki, tmp_path_factory):
    """{"tls13": nginx, "tls12": nginx, "expired": nginx}, sharing one site."""
    root = tmp_path_factory.mktemp("site")
    (root / "index.html").write_bytes(PAGE)
    (root / "data.bin").write_bytes(os.urandom(3 << 20) + b"end")
    (root / "private").mkdir()
    (root / "private" / "index.html").write_bytes(b"private page")
    work = tmp_path_factory.mktemp("nginx")
    with ScriptServer(echo) as echo_server:
        def site(name, leaf, protocols, also=""):
            extra = f"""
        location = /moved.html {{ absolute_redirect off; return 302 /index.html; }}
        location = /echo {{ proxy_pass http://127.0.0.1:{echo_server.port}; }}
        location /private/ {{ auth_basic "r"; auth_basic_user_file {pki}/htpasswd; }}
        {also}"""
            tls = (pki / f"{leaf}.pem", pki / f"{leaf}.key", protocols)
            return Nginx(root, work / name, tls=tls, extra=extra)

        with site("tls13", "leaf", "TLSv1.3") as tls13, \
                site("tls12", "leaf", "TLSv1.2",
                     f"location = /elsewhere.html {{ return 302 {tls13.url}/index.html; }}"
                     ) as tls12, \
                site("expired", "expired", "TLSv1.3") as expired, \
                site("by-address", "by-address", "TLSv1.3") as by_address, \
                site("by-name", "by-name", "TLSv1.3") as by_name:
            tls13.root = root
            yield {"tls13": tls13, "tls12": tls12, "expired": expired, "by-address": by_address,
                   "by-name": by_name}


@pytest.fixture
def spull(pull, pki):
    """pull with the test authority as the only trusted one."""
    def puller(*args, trust="ca.pem", **kwargs):
        return pull(*args, env={"SSL_CERT_FILE": str(pki / trust), "SSL_CERT_DIR": str(pki)},
                    **kwargs)
    return puller


@pytest.mark.parametrize("name,version", [("tls13", b"TLSv1.3"), ("tls12", b"TLSv1.2")])
def test_pages_byte_for_byte(spull, servers, tmp_path, name, version):
    server = servers[name]
    page = spull("/verbose", f"{server.url}/index.html")
    assert (page.returncode, page.stdout) == (0, PAGE)
    assert page.stderr.startswith(b"pagepull: 'localhost' refused SSL 3.0 and 2.0; trying TLS\n"
                                  b"pagepull: 'localhost' over " + version + b" ")
    data = spull(f"{server.url}/data.bin", "data.bin")
    assert (data.returncode, data.stderr) == (0, b"")
    assert (tmp_path / "data.bin").read_bytes() == (servers["tls13"].root / "data.bin").read_bytes()


def test_gigabyte_to_file(spull, servers, tmp_path):
    source = servers["tls13"].root / "giga.bin"
    with open(source, "wb") as out:
        out.truncate(1 << 30)
        for block in range(16):
            out.seek(block * (64 << 20) + 12345)
            out.write(os.urandom(1 << 20))
    try:
        done = spull(f"{servers['tls13'].url}/giga.bin", "giga.bin", timeout=300)
        assert (done.returncode, done.stderr) == (0, b"")
        assert subprocess.run(["cmp", str(source), str(tmp_path / "giga.bin")]).returncode == 0
    finally:
        source.unlink()
        (tmp_path / "giga.bin").unlink(missing_ok=True)


@pytest.mark.parametrize("name,path", [("tls13", "/moved.html"), ("tls12", "/elsewhere.html")])
def test_redirects_between_https_pages(spull, servers, name, path):
    done = spull(f"{servers[name].url}{path}")
    assert (done.returncode, done.stdout, done.stderr) == (0, PAGE, b"")


@pytest.mark.parametrize("name", ["tls13", "tls12"])
def test_post_over_tls(spull, servers, tmp_path, name):
    body = os.urandom(200_000)
    (tmp_path / "form.bin").write_bytes(body)
    done = spull("/post=form.bin", f"{servers[name].url}/echo")
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout == body


def test_through_tinyproxy_connect(spull, servers, tmp_path):
    with Tinyproxy(tmp_path / "proxy") as proxy:
        done = spull("/verbose", f"/proxy={proxy.setting}", f"{servers['tls13'].url}/index.html")
        log = proxy.log.read_text()
    assert (done.returncode, done.stdout) == (0, PAGE)
    assert f"through proxy '{proxy.setting}'".encode() in done.stderr
    assert "CONNECT" in log


def test_prompt_after_401(home, pki, servers):
    env = {"SSL_CERT_FILE": str(pki / "ca.pem")}
    session = Session(home, "/u=bob", f"{servers['tls12'].url}/private/index.html", env=env)
    session.expect(b"Username: bob")
    session.type(b"\r")
    session.expect(b"Password: ")
    session.type(b"pw\r")
    assert session.finish() == (0, b"private page", b"")


@pytest.mark.parametrize("server,host,trust,message", [
    ("tls13", "127.0.0.1", "ca.pem",
     b"ERROR #62: Certificate of '127.0.0.1' does not name that host: IP address mismatch.\n"),
    ("tls13", "localhost", "other.pem",
     b"ERROR #61: Certificate of 'localhost' failed verification: "
     b"unable to get local issuer certificate.\n"),
    ("expired", "localhost", "ca.pem",
     b"ERROR #61: Certificate of 'localhost' failed verification: certificate has expired.\n"),
], ids=["wrong-host", "untrusted", "expired"])
def test_certificate_rejections(spull, servers, tmp_path, server, host, trust, message):
    url = f"https://{host}:{servers[server].port}/index.html"
    done = spull(url, "out.html", trust=trust)
    assert (done.returncode, done.stdout, done.stderr) == (int(message[7:9]), b"", message)
    assert not (tmp_path / "out.html").exists()


@pytest.mark.parametrize("server,host,code", [
    ("by-address", "127.1", 0),
    ("by-address", "0x7f.0.0.1", 0),
    ("by-address", "127.0.0.1", 0),
    ("by-name", "127.1", 62),
    ("by-name", "0x7f.0.0.1", 62),
], ids=["short", "hex", "dotted", "name-127.1", "name-hex"])
def test_hosts_written_as_addresses_are_matched_as_addresses(spull, servers, server, host, code):
    done = spull("/secure=modern", f"https://{host}:{servers[server].port}/index.html")
    assert (done.returncode, done.stdout) == (code, PAGE if code == 0 else b"")
    if code:
        assert done.stderr == (f"ERROR #62: Certificate of '{host}' does not name that host: "
                               "IP address mismatch.\n").encode()


@pytest.mark.parametrize("secure", ["modern", "auto"])
@pytest.mark.parametrize("system,trusted,code", [
    ("ca.pem", "other.pem", 61),
    ("other.pem", "ca.pem", 0),
    ("other.pem", None, 61),
], ids=["setting-overrides-system", "setting-trusted", "system-without-setting"])
def test_trusted_roots_setting_governs_tls(spull, servers, home, pki, secure, system, trusted,
                                           code):
    if trusted:
        set_value(home, "HKLM", OWN_KEY, "TrustedRoots", "string", str(pki / trusted))
    done = spull(f"/secure={secure}", f"{servers['tls13'].url}/index.html", trust=system)
    assert (done.returncode, done.stdout) == (code, PAGE if code == 0 else b"")
    if code:
        assert done.stderr == (b"ERROR #61: Certificate of 'localhost' failed verification: "
                               b"unable to get local issuer certificate.\n")


@pytest.mark.parametrize("stored,option,code", [
    (None, "/secure=modern", 0),
    ("modern", None, 0),
    ("legacy", "/sec=AUTO", 0),
    (None, "/secure=legacy", (8000 - 6994) % 256),
    ("legacy", None, (8000 - 6994) % 256),
    (None, "/secure=tls", 64),
    ("sometimes", None, 64),
])
def test_secure_protocols_setting(spull, servers, home, stored, option, code):
    if stored:
        set_value(home, "HKLM", OWN_KEY, "SecureProtocols", "string", stored)
    args = [option] if option else []
    done = spull(*args, f"{servers['tls13'].url}/index.html")
    assert done.returncode == code
    assert done.stdout == (PAGE if code == 0 else b"")
    if code == 64:
        value = option.split("=")[1] if option else stored
        assert done.stderr == (f"ERROR #64: Secure protocols '{value}' unknown: "
                               "use legacy, modern or auto.\n").encode()


def test_modern_refuses_the_legacy_peer(spull, pki, tmp_path):
    if not SSL_PEER.exists():
        pytest.skip(f"no legacy peer at {SSL_PEER}")
    openssl(pki, "req", "-x509", "-md5", "-newkey", "rsa:1024", "-nodes", "-keyout", "old.key",
            "-out", "old.pem", "-subj", "/CN=localhost", "-days", "2")
    port = free_port()
    (tmp_path / "index.html").write_bytes(PAGE)
    peer = subprocess.Popen([str(SSL_PEER), "s_server", "-accept", str(port), "-ssl3", "-WWW",
                             "-cert", str(pki / "old.pem"), "-key", str(pki / "old.key")],
                            cwd=tmp_path, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        wait_for_port(port, peer)
        done = spull("/secure=modern", f"https://localhost:{port}/index.html", "out.html",
                     trust="old.pem")
    finally:
        peer.terminate()
        peer.wait(timeout=10)
    assert (done.returncode, done.stdout) == (63, b"")
    assert done.stderr.startswith(b"ERROR #63: Host 'localhost' offers no TLS version from 1.2 on")
    assert not (tmp_path / "out.html").exists()


def trickle(conn):
    """A record header promising 16 KiB of handshake, then one byte every 0.4 s."""
    conn.sock.recv(4096)
    try:
        conn.send(bytes([22, 3, 3, 0x40, 0]))
        while True:
            conn.send(b"\x02")
            time.sleep(0.4)
    except OSError:
        pass


def silent(conn):
    conn.sock.recv(4096)
    time.sleep(3)


@pytest.mark.parametrize("script,reason", [
    (trickle, b"the server did not finish the handshake within 2 seconds"),
    (silent, b"the server sent nothing for 1 second during the handshake"),
], ids=["trickle", "silent"])
def test_handshake_stalls_end_within_their_bounds(pull, tmp_path, script, reason):
    """/t=1: nothing a server sends keeps the TLS handshake going past twice the time-out."""
    with ScriptServer(script) as server:
        started = time.monotonic()
        done = pull("/t=1", "/secure=modern", f"https://127.0.0.1:{server.port}/", "out.html")
        took = time.monotonic() - started
    assert (done.returncode, done.stdout) == (60, b"")
    assert done.stderr == b"ERROR #60: TLS connection to '127.0.0.1' failed: " + reason + b".\n"
    assert took < 10
    assert not (tmp_path / "out.html").exists()
