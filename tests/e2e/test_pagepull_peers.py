"""pagepull against real peers on loopback: nginx for plain downloads of large files, tinyproxy
for proxied requests."""
import hashlib
import os

import pytest

from pagepull_peers import Nginx, Tinyproxy, pull  # noqa: F401


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    root = tmp_path_factory.mktemp("site")
    block = os.urandom(1 << 20)
    (root / "large.bin").write_bytes(block * 24 + block[:12345])
    (root / "index.html").write_bytes(b"<html>\r\n<p>text page</p>\r\n</html>\n")
    with Nginx(root, tmp_path_factory.mktemp("nginx")) as nginx:
        nginx.root = root
        yield nginx


def digest(data):
    return hashlib.sha256(data).hexdigest()


def test_large_download_to_file_and_stdout(pull, site, tmp_path):
    expected = digest((site.root / "large.bin").read_bytes())
    to_file = pull(f"{site.url}/large.bin", "large.bin")
    assert to_file.returncode == 0, to_file.stderr
    assert digest((tmp_path / "large.bin").read_bytes()) == expected
    to_stdout = pull(f"{site.url}/large.bin")
    assert to_stdout.returncode == 0
    assert digest(to_stdout.stdout) == expected


def test_text_page_and_missing_page(pull, site):
    page = pull(f"{site.url}/index.html")
    assert page.stdout == (site.root / "index.html").read_bytes()
    missing = pull(f"{site.url}/missing.html")
    assert missing.returncode == 404 % 256
    assert missing.stderr.startswith(b"ERROR #32: HTTP 404 Not Found.\nReported by '127.0.0.1'.\n")
    assert b"<html>" in missing.stderr


def test_through_tinyproxy(pull, site, tmp_path):
    with Tinyproxy(tmp_path / "proxy") as proxy:
        via_option = pull(f"/proxy={proxy.setting}", f"{site.url}/index.html")
        via_environment = pull(f"{site.url}/large.bin", "large.bin",
                               env={"http_proxy": f"http://{proxy.setting}"})
        log = proxy.log.read_text()
    assert via_option.returncode == 0, via_option.stderr
    assert via_option.stdout == (site.root / "index.html").read_bytes()
    assert via_environment.returncode == 0, via_environment.stderr
    assert (tmp_path / "large.bin").read_bytes() == (site.root / "large.bin").read_bytes()
    assert log.count("Request (file descriptor") >= 2
