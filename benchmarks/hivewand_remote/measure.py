"""get key of a tree of 10,000 values in 100 keys, three ways, each the best of five runs, with
its peak memory (and the import of the same tree as a .reg file, remote and as one process there):
  local      hivewand on this machine's store
  remote     hivewand '\\\\127.0.0.1\\...' through sshd on loopback (one connection, a call a request)
  ssh + dump ssh 127.0.0.1 hivewand get key ... (the remote dump as one process: SSH start-up alone)
The remote run's cost over 'ssh + dump' is what the protocol's round trips add."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

root = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(root / "tests" / "support"))
from ssh_server import SshServer  # noqa: E402

sys.path.insert(0, str(root / "benchmarks"))
from measure import heading, quick_size, row, run  # noqa: E402

wand = Path(os.environ.get("QUARTET_BIN", root / "build/release/bin")) / "hivewand"
if SshServer.unavailable():
    print(f"skipped: {SshServer.unavailable()}")
    sys.exit(0)


with tempfile.TemporaryDirectory() as work, SshServer(Path(work) / "ssh") as server:
    home = Path(work) / "remote"
    local_env = {**os.environ, "QUARTET_HOME": str(home)}
    lines = []
    for key in range(quick_size(100, 2)):
        lines.append(f"[K{key:03d}]")
        lines += [f"v{n:03d}={key * 100 + n}" for n in range(100)]
    subprocess.run([wand, "set", "key", "Software\\Bench"], input="\n".join(lines).encode(),
                   env=local_env, check=True)
    remote_command = f"env QUARTET_HOME={home} {wand}"
    remote_env = {**os.environ, "QUARTET_HOME": str(Path(work) / "local"),
                  "QUARTET_RSH": server.client_command(),
                  "QUARTET_REMOTE_COMMAND": remote_command}
    local = run([wand, "get", "key", "Software\\Bench"], 5, env=local_env)
    remote = run([wand, "get", "key", "\\\\127.0.0.1\\Software\\Bench"], 5, env=remote_env)
    one_process = run(server.client_command().split() +
                      ["127.0.0.1", remote_command + " get key 'Software\\Bench'"], 5,
                      env=remote_env)
    # A .reg file of the same tree, imported there over the connection (its writes sent ahead
    # of their answers) and by one process on that side.
    reg = Path(work) / "tree.reg"
    subprocess.run([wand, "export", "Software\\Bench", reg], env=local_env, check=True)
    reg_import = run([wand, "import", "\\\\127.0.0.1", reg], 5, env=remote_env)
    one_import = run(server.client_command().split() +
                     ["127.0.0.1", f"{remote_command} import {reg}"], 5, env=remote_env)
    # 'ssh + dump' is the local dump plus SSH's start-up, the bound the remote run is held to.
    print(heading())
    print(row("get key, 10,000 values, remote", remote, "ssh + dump", one_process))
    print(row("get key, 10,000 values, local", local))
    print(row("import .reg, 10,000 values, remote", reg_import, "ssh + import", one_import))
