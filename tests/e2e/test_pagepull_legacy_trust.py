"""Which chains pagepull's own SSL 3.0 / 2.0 engine trusts, against the old-protocol peer's
s_server -WWW on loopback with certificates that Debian's openssl makes here: every rule refused
with its reason line, exit 246 and nothing written; the chains real devices present accepted."""
import os
import subprocess
from pathlib import Path

import pytest

from pagepull_peers import OWN_KEY, free_port, get_value, pull, set_value, wait_for_peer  # noqa: F401

PEER = Path(os.environ.get("QUARTET_SSL_PEER", Path(os.environ.get(
    "QUARTET_SOURCE_DIR", Path(__file__).resolve().parents[2])) / "../shared/tools/ssl-peer/openssl"))
SSL3 = ["-no_ssl2", "-no_tls1", "-no_tls1_1", "-no_tls1_2"]
PAGE = b"<html>\r\n<p>trusted page</p>\r\n</html>\n"
CA = "basicConstraints=critical,CA:TRUE"
LOCALHOST = "subjectAltName=DNS:localhost"

# name: (subject, key, signer or None for self-signed, extensions or None for version 1,
#        digest, days)
CERTIFICATES = {
    "root": ("/CN=Root", "r2048", None, CA, "sha256", 30),
    "root2060": ("/CN=Long Root", "r2048", None, CA, "sha256", 12500),
    "rootv1": ("/CN=Old Root", "r1024", None, None, "md5", 30),
    "ca": ("/CN=Shop CA", "c2048", "root", CA, "sha256", 30),
    "ca-sha1": ("/CN=Sha1 CA", "c2048", "root", CA, "sha1", 30),
    "ca-path0": ("/CN=Path0 CA", "c2048", "root", CA + ",pathlen:0", "sha256", 30),
    "ca-under-path0": ("/CN=Under CA", "c1024", "ca-path0", CA, "sha256", 30),
    "ca-no-sign": ("/CN=NoSign CA", "c1024", "root", CA + "\nkeyUsage=digitalSignature", "sha256",
                   30),
    "shop": ("/CN=Shop", "c1024", "root", LOCALHOST, "sha256", 30),
    "shop-no-bc": ("/CN=Shop", "c1024", "root", "subjectKeyIdentifier=hash", "sha256", 30),
    "shop-false": ("/CN=Shop", "c1024", "root", "basicConstraints=CA:FALSE", "sha256", 30),
    "shop-v1": ("/CN=Shop", "c1024", "root", None, "sha256", 30),
    "leaf": ("/CN=localhost", "l2048", "ca", LOCALHOST, "sha256", 30),
    "leaf-4096": ("/CN=localhost", "l4096", "ca", LOCALHOST, "sha256", 30),
    "leaf-sha1": ("/CN=localhost", "l2048", "ca-sha1", LOCALHOST, "sha1", 30),
    "leaf-2060": ("/CN=localhost", "l2048", "root2060", LOCALHOST, "sha512", 12000),
    "leaf-v1-root": ("/CN=localhost", "l2048", "rootv1", LOCALHOST, "md5", 30),
    "leaf-path0": ("/CN=localhost", "l2048", "ca-path0", LOCALHOST, "sha256", 30),
    "leaf-under-path0": ("/CN=localhost", "l2048", "ca-under-path0", LOCALHOST, "sha256", 30),
    "leaf-no-sign": ("/CN=localhost", "l2048", "ca-no-sign", LOCALHOST, "sha256", 30),
    "leaf-of-shop": ("/CN=localhost", "l2048", "shop", LOCALHOST, "sha256", 30),
    "leaf-of-shop-no-bc": ("/CN=localhost", "l2048", "shop-no-bc", LOCALHOST, "sha256", 30),
    "leaf-of-shop-false": ("/CN=localhost", "l2048", "shop-false", LOCALHOST, "sha256", 30),
    "leaf-of-shop-v1": ("/CN=localhost", "l2048", "shop-v1", LOCALHOST, "sha256", 30),
    "leaf-critical": ("/CN=localhost", "l2048", "ca", "1.2.3.4=critical,ASN1:UTF8String:x",
                      "sha256", 30),
    "leaf-512": ("/CN=localhost", "l512", "ca", LOCALHOST, "sha256", 30),
    "leaf-4160": ("/CN=localhost", "l4160", "ca", LOCALHOST, "sha256", 30),
    "leaf-signing": ("/CN=localhost", "l2048", "ca", LOCALHOST + "\nkeyUsage=digitalSignature",
                     "sha256", 30),
    "leaf-client": ("/CN=localhost", "l2048", "ca", LOCALHOST + "\nextendedKeyUsage=clientAuth",
                    "sha256", 30),
    "leaf-300-names": ("/CN=localhost", "l2048", "ca", "subjectAltName=" + ",".join(
        f"DNS:n{i}.test" for i in range(300)), "sha256", 30),
    "leaf-address": ("/CN=localhost", "l2048", "ca", "subjectAltName=IP:127.0.0.1", "sha256", 30),
    "leaf-127.1": ("/CN=localhost", "l2048", "ca", "subjectAltName=DNS:127.1", "sha256", 30),
    # Signed straight by the root, for SSL 2.0 servers, which send their certificate alone.
    "leaf2": ("/CN=localhost", "l2048", "root", LOCALHOST, "sha256", 30),
    "leaf2-v1-root": ("/CN=localhost", "l1024", "rootv1", LOCALHOST, "md5", 30),
    "leaf2-critical": ("/CN=localhost", "l2048", "root", "1.2.3.4=critical,ASN1:UTF8String:x",
                       "sha256", 30),
    "leaf2-512": ("/CN=localhost", "l512", "root", LOCALHOST, "sha256", 30),
}
KEYS = {"r2048": 2048, "r1024": 1024, "c2048": 2048, "c1024": 1024, "l2048": 2048,
        "l1024": 1024, "l4096": 4096, "l4160": 4160, "l512": 512}


def signer_chain(name):
    """The certificates above `name`, nearest first, up to the root."""
    above = []
    while (signer := CERTIFICATES[name][2]) is not None:
        above.append(signer)
        name = signer
    return above


@pytest.fixture(scope="module")
def pki(tmp_path_factory):
    folder = tmp_path_factory.mktemp("trust")

    def run(*args):
        subprocess.run(args, cwd=folder, check=True, capture_output=True)

    for key, bits in KEYS.items():
        run("openssl", "genrsa", "-out", f"{key}.key", str(bits))
    for serial, (name, (subject, key, signer, extensions, digest, days)) in enumerate(
            CERTIFICATES.items(), 1):
        run("openssl", "req", "-new", "-key", f"{key}.key", "-subj", subject, "-out", f"{name}.csr")
        command = ["openssl", "x509", "-req", "-in", f"{name}.csr", f"-{digest}", "-days",
                   str(days), "-set_serial", str(serial), "-out", f"{name}.pem"]
        if extensions:
            (folder / f"{name}.ext").write_text(extensions + "\n")
            command += ["-extfile", f"{name}.ext"]
        if signer:
            command += ["-CA", f"{signer}.pem", "-CAkey", f"{CERTIFICATES[signer][1]}.key"]
        else:
            command += ["-signkey", f"{key}.key"]
        run(*command)
        (folder / f"{name}.chain").write_bytes(
            b"".join((folder / f"{above}.pem").read_bytes() for above in signer_chain(name)))
    return folder


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    folder = tmp_path_factory.mktemp("site")
    (folder / "index.html").write_bytes(PAGE)
    return folder


class Peer:
    """s_server -WWW with the leaf, the certificates above it sent along (SSL 3.0 only), or
    those of the `chain` file, or none when it is empty."""

    def __init__(self, pki, site, leaf, args, chain=None):
        if not PEER.exists():
            pytest.skip(f"no SSL 3.0 / 2.0 peer at {PEER}")
        self.port = free_port()
        key = CERTIFICATES[leaf][1]
        command = [str(PEER), "s_server", "-accept", str(self.port), "-WWW", "-cert",
                   str(pki / f"{leaf}.pem"), "-key", str(pki / f"{key}.key"), *args]
        chain = pki / f"{leaf}.chain" if chain is None else chain
        if "-ssl2" not in args and chain:
            command += ["-cert_chain", str(chain)]
        self.process = subprocess.Popen(command, cwd=site, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wait_for_peer(self.process, self.port)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.communicate(timeout=10)


def fetch(pull, home, pki, site, leaf, root, args, host="localhost"):
    set_value(home, "HKLM", OWN_KEY, "TrustedRoots", "string", str(pki / f"{root}.pem"))
    with Peer(pki, site, leaf, args) as peer:
        return pull("/secure=legacy", f"https://{host}:{peer.port}/index.html", "out.html")


@pytest.mark.parametrize("leaf,root,args,host", [
    ("leaf", "root", SSL3, "localhost"),
    ("leaf-4096", "root", SSL3, "localhost"),
    ("leaf-sha1", "root", SSL3, "localhost"),
    ("leaf-2060", "root2060", SSL3, "localhost"),
    ("leaf-v1-root", "rootv1", SSL3, "localhost"),
    ("leaf-path0", "root", SSL3, "localhost"),
    ("leaf-signing", "root", SSL3 + ["-cipher", "EXP-RC4-MD5"], "localhost"),
    ("leaf-address", "root", SSL3, "127.1"),
    ("leaf-address", "root", SSL3, "0x7f.0.0.1"),
    ("leaf2", "root", ["-ssl2"], "localhost"),
    ("leaf2-v1-root", "rootv1", ["-ssl2"], "localhost"),
], ids=["rsa2048-sha256", "rsa4096", "sha1", "root-until-2060", "v1-root", "pathlen0-above-leaf",
        "signing-key-export", "address-127.1", "address-hex", "ssl2", "ssl2-v1-root"])
def test_chains_that_devices_present(pull, home, pki, site, tmp_path, leaf, root, args, host):
    done = fetch(pull, home, pki, site, leaf, root, args, host)
    assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / "out.html").read_bytes() == PAGE


@pytest.mark.parametrize("leaf,root,args,host,reason", [
    ("leaf-of-shop", "root", SSL3, "localhost",
     "certificate 'CN=Shop' is not a certificate authority but signed 'CN=localhost'"),
    ("leaf-of-shop-no-bc", "root", SSL3, "localhost",
     "certificate 'CN=Shop' is not a certificate authority but signed 'CN=localhost'"),
    ("leaf-of-shop-false", "root", SSL3, "localhost",
     "certificate 'CN=Shop' is not a certificate authority but signed 'CN=localhost'"),
    ("leaf-of-shop-v1", "root", SSL3, "localhost",
     "certificate 'CN=Shop' is not a certificate authority but signed 'CN=localhost'"),
    ("leaf-no-sign", "root", SSL3, "localhost",
     "certificate 'CN=NoSign CA' may not sign certificates but signed 'CN=localhost'"),
    ("leaf-under-path0", "root", SSL3, "localhost",
     "certificate 'CN=Path0 CA' allows 0 authorities below it but has 1"),
    ("leaf-critical", "root", SSL3, "localhost",
     "critical extension 1.2.3.4 in 'CN=localhost' is not understood"),
    ("leaf-512", "root", SSL3, "localhost",
     "the server's key has 512 bits; at least 1024 are needed"),
    ("leaf-4160", "root", SSL3, "localhost",
     "the server's key has 4160 bits; at most 4096 are supported (try /secure=modern)"),
    ("leaf-signing", "root", SSL3 + ["-cipher", "RC4-MD5"], "localhost",
     "certificate 'CN=localhost' does not allow its key to be used for key encipherment"),
    ("leaf-client", "root", SSL3, "localhost",
     "certificate 'CN=localhost' is not meant for servers (its extendedKeyUsage lacks "
     "serverAuth)"),
    ("leaf-300-names", "root", SSL3, "localhost",
     "certificate 'CN=localhost' is not valid for 'localhost'; only its subjectAltName counts, "
     "and that names other hosts"),
    ("leaf-127.1", "root", SSL3, "127.1", "certificate 'CN=localhost' is not valid for '127.1'; "
     "an address counts only among its subjectAltName's IP addresses"),
    ("leaf", "root2060", SSL3, "localhost",
     "certificate 'CN=Root' at the top of the chain is not a trusted root"),
    ("leaf2-critical", "root", ["-ssl2"], "localhost",
     "critical extension 1.2.3.4 in 'CN=localhost' is not understood"),
    ("leaf2-512", "root", ["-ssl2"], "localhost",
     "the server's key has 512 bits; at least 1024 are needed"),
    ("leaf2", "rootv1", ["-ssl2"], "localhost",
     "certificate 'CN=localhost' is not signed by a trusted root"),
], ids=["leaf-signs-leaf", "no-basic-constraints", "ca-false", "v1-intermediate",
        "no-key-cert-sign", "path-length", "critical-extension", "key-512", "key-4160",
        "no-key-encipherment", "client-only", "300-names", "address-as-name", "untrusted-root",
        "ssl2-critical-extension", "ssl2-key-512", "ssl2-untrusted"])
def test_refusals_say_why(pull, home, pki, site, tmp_path, leaf, root, args, host, reason):
    done = fetch(pull, home, pki, site, leaf, root, args, host)
    assert (done.returncode, done.stdout) == (246, b"")
    assert done.stderr == b"ERROR #-6986: Unknown Error.\n" + reason.encode() + b"\n"
    assert not (tmp_path / "out.html").exists()
    # The stored message is the numbered line alone.
    assert get_value(home, "HKLM", r"Software\Brimwell", "Error") == b"ERROR #-6986: Unknown Error.\0"


@pytest.mark.parametrize("leaf,sent,reason", [
    ("leaf", "ca", "certificate 'CN=Shop CA' at the top of the chain is not self-signed: its "
     "issuer 'CN=Root' is missing from the chain"),
    ("leaf2", "", "certificate 'CN=localhost' at the top of the chain is not self-signed: its "
     "issuer 'CN=Root' is missing from the chain"),
], ids=["root-left-out", "leaf-alone"])
def test_chain_without_its_root(pull, home, pki, site, tmp_path, leaf, sent, reason):
    """Over SSL 3.0 trust starts at a root that the chain itself holds: a server that leaves
    it out is refused, and told apart from a forged link."""
    chain = ""
    if sent:
        chain = tmp_path / "sent.pem"
        chain.write_bytes((pki / f"{sent}.pem").read_bytes())
    set_value(home, "HKLM", OWN_KEY, "TrustedRoots", "string", str(pki / "root.pem"))
    with Peer(pki, site, leaf, SSL3, chain=chain) as peer:
        done = pull("/secure=legacy", f"https://localhost:{peer.port}/index.html", "out.html")
    assert (done.returncode, done.stdout) == ((8000 - 6985) % 256, b"")
    assert done.stderr == b"ERROR #-6985: Unknown Error.\n" + reason.encode() + b"\n"
    assert not (tmp_path / "out.html").exists()
