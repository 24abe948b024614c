"""hivewand on another machine's store: \\\\name\\... paths through a real OpenSSH server on
loopback, with a remote side whose Quartet home is not the local one."""
import os
import signal
import sqlite3
import subprocess
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from ssh_server import SshServer  # noqa: E402
from conftest import BIN  # noqa: E402

REMOTE = "\\\\127.0.0.1\\local\\Software\\Remote"

if SshServer.unavailable():
    pytest.skip(f"remote hivewand tests skipped: {SshServer.unavailable()}", allow_module_level=True)


@pytest.fixture(scope="module")
def server(tmp_path_factory):
    with SshServer(tmp_path_factory.mktemp("sshd") / "ssh") as running:
        yield running


@pytest.fixture
def remote_home(tmp_path):
    return tmp_path / "remote-home"


@pytest.fixture
def remote_env(server, remote_home):
    return {"QUARTET_RSH": server.client_command(),
            "QUARTET_REMOTE_COMMAND": f"env QUARTET_HOME={remote_home} {BIN / 'hivewand'}"}


def here(run, remote_home, *args):
    """hivewand run on the remote side's store directly, without the connection."""
    return run("hivewand", *args, env={"QUARTET_HOME": str(remote_home)})


def values_in(store: Path):
    if not store.exists():
        return 0
    with sqlite3.connect(f"file:{store}?mode=ro", uri=True) as db:
        return db.execute("select count(*) from vals").fetchone()[0]


def test_value_and_key_commands_work_on_the_remote_store(run, home, remote_home, remote_env,
                                                         tmp_path):
    steps = [
        (("set", f"{REMOTE}\\Sub", "Count", "12"), 0, b""),
        (("get", f"{REMOTE}\\Sub", "Count"), 0, b"12\n"),
        (("set", f"{REMOTE}\\Sub", "Text", "\"a b\""), 0, b""),
        (("delete", f"{REMOTE}\\Sub", "Count"), 0, b""),
        (("get", f"{REMOTE}\\Sub", "Count"), 7, b""),
        (("set", f"{REMOTE}\\Gone", "x", "1"), 0, b""),
        (("delete", f"{REMOTE}\\Gone", "x"), 0, b""),
        (("delete", "key", f"{REMOTE}\\Gone"), 0, b""),
        (("delete", "key", f"{REMOTE}"), 4, b""),
    ]
    for args, code, out in steps:
        result = run("hivewand", *args, env=remote_env)
        assert (result.returncode, result.stdout) == (code, out), (args, result.stderr)
    missing = run("hivewand", "get", f"{REMOTE}\\Sub", "Count", env=remote_env)
    assert missing.stderr == (b"ERROR 7 : Error getting value 'Count' for key 'Software\\Remote\\Sub'\n"
                              b"         (No such file or directory)\n")
    dump = here(run, remote_home, "get", "key", "local\\Software\\Remote")
    assert dump.stdout.split(b"\n", 1)[1] == b'[Sub]\nText="a b"\n'
    assert not (home / "registry.db").exists()


def test_dumps_and_hives_move_whole_trees(run, home, remote_home, remote_env, tmp_path):
    lines = [b"[:tree class]"]
    for key in range(100):
        lines.append(b"[K%03d]" % key)
        lines += [b"v%03d=%d" % (n, key * 100 + n) for n in range(100)]
    dump = b"\n".join(lines) + b"\n"
    assert run("hivewand", "set", "key", REMOTE, input=dump, env=remote_env).returncode == 0
    assert values_in(remote_home / "registry.db") == 10000

    remote = run("hivewand", "get", "key", REMOTE, env=remote_env, timeout=120)
    local = here(run, remote_home, "get", "key", "local\\Software\\Remote")
    assert remote.returncode == 0 and remote.stdout.count(b"\n") == 10102
    assert remote.stdout.split(b"\n", 1)[1] == local.stdout.split(b"\n", 1)[1]

    # The hive file is written and read on the remote machine.
    hive = tmp_path / "remote-side.hiv"
    assert run("hivewand", "save", "key", REMOTE, hive, env=remote_env).returncode == 0
    assert hive.stat().st_size > 100000
    assert run("hivewand", "set", f"{REMOTE}Copy", "marker", "1", env=remote_env).returncode == 0
    assert run("hivewand", "load", "key", f"{REMOTE}Copy", hive, env=remote_env).returncode == 0
    copy = here(run, remote_home, "get", "key", "local\\Software\\RemoteCopy")
    assert copy.stdout.split(b"\n", 1)[1].replace(b"marker=1\n", b"") == \
        local.stdout.split(b"\n", 1)[1]
    assert not (home / "registry.db").exists()


def test_reg_files_are_exported_and_imported_on_the_remote_store(run, home, remote_home,
                                                                remote_env, tmp_path):
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key in range(20):
        lines += [f"[HKEY_LOCAL_MACHINE\\Software\\Remote\\K{key:02d}]"]
        lines += [f'"v{n:02d}"=dword:{key * 100 + n:08x}' for n in range(50)]
    lines += ["[HKCU\\Software\\Remote]", '"Text"="a \\\\ b"', ""]
    (tmp_path / "in.reg").write_bytes(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))
    result = run("hivewand", "import", "\\\\127.0.0.1", "in.reg", env=remote_env)
    assert (result.returncode, result.stderr) == (0, b"")
    assert values_in(remote_home / "registry.db") == 1001
    assert here(run, remote_home, "get", "cu\\Software\\Remote", "Text").stdout == b'"a \\ b"\n'

    remote = run("hivewand", "export", REMOTE, "-", env=remote_env)
    local = here(run, remote_home, "export", "local\\Software\\Remote", "-")
    assert (remote.returncode, remote.stdout) == (0, local.stdout)
    assert local.stdout.count("dword:".encode("utf-16-le")) == 1000

    # All or nothing there too: a key that cannot be made undoes the lines before it.
    deep = "\\".join(["d"] * 520)
    after = "".join(f'"w{n}"=dword:{n:x}\n' for n in range(1500))
    (tmp_path / "deep.reg").write_text(f'REGEDIT4\n[HKLM\\Software\\Remote\\K00]\n"v00"=-\n'
                                       f'[-HKLM\\Software\\Remote\\K01]\n[HKLM\\{deep}]\n'
                                       f'[HKLM\\Software\\Remote\\K02]\n{after}')
    result = run("hivewand", "import", "\\\\127.0.0.1\\", "deep.reg", env=remote_env)
    assert result.returncode == 18, result.stderr
    # The writes go ahead of their answers; the failure, found 1,024 writes later, still names
    # its own line.
    assert result.stderr == (
        f"ERROR 18: Error applying registry file 'deep.reg'\n"
        f"         (line 5: creating key 'HKLM\\{deep}': File name too long)\n").encode()
    assert values_in(remote_home / "registry.db") == 1001
    assert not (home / "registry.db").exists()


def test_unreachable_machines_end_with_message_8(run, server, remote_home, remote_env, tmp_path):
    stranger = tmp_path / "stranger"
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(stranger)],
                   check=True)
    cases = [
        ("unknown host", "\\\\nosuch.invalid\\local\\Software\\X", {}),
        ("key not authorized", REMOTE, {"QUARTET_RSH": server.client_command(stranger)}),
        ("no hivewand there", REMOTE, {"QUARTET_REMOTE_COMMAND": "/nonexistent/hivewand"}),
        ("name read as an option", "\\\\-oProxyCommand=touch\\local\\X", {}),
    ]
    for label, path, overrides in cases:
        result = run("hivewand", "set", path, "v", "1", env={**remote_env, **overrides})
        machine = path[2:].split("\\", 1)[0].encode()
        assert result.returncode == 8, label
        assert result.stderr.startswith(
            b"ERROR 8 : Error connecting to remote computer '" + machine + b"'\n"), label
        if label != "name read as an option":
            assert len(result.stderr.split(b"\n")) > 2, (label, result.stderr)
    assert not (remote_home / "registry.db").exists()


def test_a_connection_cut_in_a_dump_ends_the_run(home, remote_home, remote_env):
    env = {**os.environ, **remote_env, "QUARTET_HOME": str(home)}
    client = subprocess.Popen([str(BIN / "hivewand"), "set", "key", REMOTE],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env)
    block = b"".join(b"[K%05d]\nv=%d\n" % (n, n) for n in range(20000))
    client.stdin.write(block)
    client.stdin.flush()
    deadline = time.monotonic() + 30
    while values_in(remote_home / "registry.db") == 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    assert values_in(remote_home / "registry.db") > 0
    server_pid = subprocess.run(["pgrep", "-f", f"QUARTET_HOME={remote_home} "],
                                capture_output=True, text=True).stdout.split()
    for pid in server_pid:
        os.kill(int(pid), signal.SIGKILL)
    try:
        client.stdin.write(block)
        client.stdin.close()
    except BrokenPipeError:
        pass
    _, errors = client.communicate(timeout=60)
    assert client.returncode != 0, errors
    assert errors.startswith(b"ERROR "), errors
    assert 0 < values_in(remote_home / "registry.db") < 40000
