"""pagepull's command line and machine settings: argument counts, the settings key, the
browsers' proxy keys, the environment's proxies and the proxy options."""
import subprocess
import time
import os

import pytest

from conftest import BIN
from pagepull_peers import NO_PROXY_ENV, OWN_KEY, ScriptServer, pull, set_value  # noqa: F401

NETSCAPE_KEY = r"Software\Netscape\Netscape Navigator\Proxy Information"
EXPLORER_KEY = r"Software\Microsoft\Windows\CurrentVersion\Internet Settings"
USAGE = (b"USAGE: pagepull url path\n        /post=file /user=user /pass=password /mime=mime "
         b"/proxy=proxy /quiet\n")


def ok(conn):
    conn.read_head()
    conn.respond(body=b"ok")


@pytest.fixture
def target():
    with ScriptServer(ok) as server:
        yield server


@pytest.fixture
def proxy():
    with ScriptServer(ok) as server:
        server.setting = f"127.0.0.1:{server.port}"
        yield server


@pytest.mark.parametrize("args", [[], ["http://a/", "out", "third"]])
def test_usage(pull, args):
    done = pull(*args)
    assert done.returncode == 21
    assert done.stderr == USAGE


def test_version_wins_over_everything(pull):
    done = pull("http://127.0.0.1:1/", "/ver")
    assert done.returncode == 53
    assert done.stderr == b"Pagepull - A quick command-line web tool. Version 2.1 build 48\n"


def test_follow_abbreviations(pull, target):
    for spelling in ["/fol", "/foll", "/folll", "/fo", "/follow", "/nofollow", "/!fo"]:
        assert pull(spelling, f"{target.url}/").returncode == 0
    # A misspelling names no keyword: an unknown option, refused before any request.
    refused = pull(f"{target.url}/", "out.htm", "/folow")
    assert (refused.returncode, refused.stderr) == (19, b"ERROR #19: Unknown option '/folow'.\n")


def proxied(server):
    return [head.split(b"\r\n")[0] for head in server.heads]


def test_own_key_proxy(pull, home, target, proxy):
    set_value(home, "HKLM", OWN_KEY, "ProxyServer", "string", f"  {proxy.setting} ")
    set_value(home, "HKLM", OWN_KEY, "ProxyEnable", "dword", 1)
    assert pull(f"{target.url}/a?b").stdout == b"ok"
    assert proxied(proxy) == [f"GET {target.url}/a?b HTTP/1.0".encode()]
    assert pull(f"127.0.0.1:{target.port}/x").returncode == 0
    assert proxied(proxy)[-1] == f"GET http://127.0.0.1:{target.port}/x HTTP/1.0".encode()

    for off in ["/noproxy", "/proxy=-", "/!pr"]:
        assert pull(off, f"{target.url}/direct").returncode == 0
    assert len(proxy.heads) == 2
    assert len(target.heads) == 3

    set_value(home, "HKLM", OWN_KEY, "ProxyOverride", "string", "intra;127.0.0.1 ,mail")
    assert pull(f"{target.url}/bypassed").returncode == 0
    assert len(proxy.heads) == 2


def test_proxy_option(pull, target, proxy):
    assert pull(f"/proxy={proxy.setting}", f"{target.url}/p").returncode == 0
    assert proxied(proxy) == [f"GET {target.url}/p HTTP/1.0".encode()]
    assert target.heads == []


def test_own_proxy_enable_keeps_browser_settings_unread(pull, home, target, proxy):
    set_value(home, "HKCU", EXPLORER_KEY, "ProxyEnable", "dword", 1)
    set_value(home, "HKCU", EXPLORER_KEY, "ProxyServer", "string", proxy.setting)
    assert pull(f"{target.url}/").returncode == 0
    assert len(proxy.heads) == 1

    set_value(home, "HKLM", OWN_KEY, "ProxyEnable", "dword", 0)
    assert pull(f"{target.url}/").returncode == 0
    assert len(proxy.heads) == 1
    assert len(target.heads) == 1


def test_netscape_settings(pull, home, target, proxy):
    set_value(home, "HKCU", NETSCAPE_KEY, "Proxy Type", "dword", 1)
    set_value(home, "HKCU", NETSCAPE_KEY, "HTTP_Proxy", "string", " 127.0.0.1 ")
    set_value(home, "HKCU", NETSCAPE_KEY, "HTTP_ProxyPort", "dword", proxy.port)
    set_value(home, "HKCU", NETSCAPE_KEY, "No_Proxy", "string", "elsewhere")
    # Explorer's settings are read only when Netscape's leave the question open.
    set_value(home, "HKCU", EXPLORER_KEY, "ProxyEnable", "dword", 0)
    assert pull(f"{target.url}/n").returncode == 0
    assert proxied(proxy) == [f"GET {target.url}/n HTTP/1.0".encode()]

    set_value(home, "HKCU", NETSCAPE_KEY, "Proxy Type", "dword", 0)
    set_value(home, "HKCU", EXPLORER_KEY, "ProxyEnable", "dword", 1)
    set_value(home, "HKCU", EXPLORER_KEY, "ProxyServer", "string", proxy.setting)
    assert pull(f"{target.url}/").returncode == 0
    assert len(proxy.heads) == 1


def test_environment_proxies(pull, home, target, proxy):
    env = {"http_proxy": f"http://{proxy.setting}/"}
    assert pull(f"{target.url}/e", env=env).returncode == 0
    assert proxied(proxy) == [f"GET {target.url}/e HTTP/1.0".encode()]
    assert pull(f"{target.url}/e", env={**env, "no_proxy": "localhost,127.0.0.1"}).returncode == 0
    assert pull(f"{target.url}/e", env={"HTTP_PROXY": proxy.setting}).returncode == 0
    assert len(proxy.heads) == 2

    set_value(home, "HKLM", OWN_KEY, "ProxyEnable", "dword", 0)
    assert pull(f"{target.url}/e", env=env).returncode == 0
    assert len(proxy.heads) == 2
    assert len(target.heads) == 2


def test_default_path(pull, home, tmp_path, target):
    (tmp_path / "downloads").mkdir()
    set_value(home, "HKLM", OWN_KEY, "DefaultPath", "string", str(tmp_path / "downloads"))
    assert pull(f"{target.url}/", "page.htm").returncode == 0
    assert (tmp_path / "downloads" / "page.htm").read_bytes() == b"ok"


def test_timeout_setting(home, tmp_path):
    """A stored time-out of 2 seconds is used; one of 1 second is ignored (20 stay)."""
    def late(conn):
        conn.read_head()
        time.sleep(6)
        conn.respond(body=b"late")

    env = {**os.environ, **NO_PROXY_ENV}
    with ScriptServer(late) as server:
        processes = []
        for timeout in [2, 1]:
            own_home = tmp_path / f"home{timeout}"
            set_value(own_home, "HKLM", OWN_KEY, "Timeout", "dword", timeout)
            processes.append(subprocess.Popen(
                [str(BIN / "pagepull"), f"{server.url}/"], env={**env, "QUARTET_HOME": str(own_home)},
                stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        results = [process.communicate(timeout=30) + (process.returncode,) for process in processes]
    assert results[0] == (b"", b"ERROR #37: Host '127.0.0.1' did not reply.\n", 37)
    assert results[1] == (b"late", b"", 0)
