"""A real OpenSSH server on loopback for tests: its own host key, configuration and
authorized key, on a free port, stopped and removed on exit.

    with SshServer(tmp_path / "ssh") as server:
        env = {"QUARTET_RSH": server.client_command()}

sshd needs root for its privilege separation; where the tests do not run as root, or sshd is
missing, SshServer.unavailable() says why so the caller can skip visibly.
"""
import os
import shutil
import socket
import subprocess
import time
from pathlib import Path

SSHD = "/usr/sbin/sshd"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SshServer:
    def __init__(self, folder: Path):
        self.folder = Path(folder)
        self.port = free_port()
        self.process = None

    @staticmethod
    def unavailable():
        if not os.path.exists(SSHD) or shutil.which("ssh") is None:
            return "OpenSSH (openssh-server, openssh-client) is not installed"
        if os.geteuid() != 0:
            return "sshd's privilege separation needs root"
        return None

    def _keygen(self, path):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(path)],
                       check=True)

    def __enter__(self):
        self.folder.mkdir(parents=True)
        self._keygen(self.folder / "host_key")
        self._keygen(self.folder / "client_key")
        shutil.copy(self.folder / "client_key.pub", self.folder / "authorized_keys")
        host_key = (self.folder / "host_key.pub").read_text().split()
        (self.folder / "known_hosts").write_text(
            f"[127.0.0.1]:{self.port} {host_key[0]} {host_key[1]}\n")
        (self.folder / "sshd_config").write_text("\n".join([
            f"Port {self.port}", "ListenAddress 127.0.0.1",
            f"HostKey {self.folder / 'host_key'}",
            f"AuthorizedKeysFile {self.folder / 'authorized_keys'}",
            f"PidFile {self.folder / 'sshd.pid'}",
            "PermitRootLogin prohibit-password", "PasswordAuthentication no",
            "KbdInteractiveAuthentication no", "UsePAM no", "StrictModes no",
            "PrintMotd no", "", ""]))
        Path("/run/sshd").mkdir(mode=0o755, exist_ok=True)
        self.log = open(self.folder / "sshd.log", "wb")
        self.process = subprocess.Popen(
            [SSHD, "-D", "-e", "-f", str(self.folder / "sshd_config")],
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return self
            except OSError:
                if self.process.poll() is not None:
                    break
                time.sleep(0.05)
        self.__exit__(None, None, None)
        raise RuntimeError("sshd did not start: " + (self.folder / "sshd.log").read_text())

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.log.close()

    def client_command(self, key=None):
        """The ssh command line that reaches this server, for QUARTET_RSH."""
        return " ".join([
            "ssh", "-p", str(self.port), "-i", str(key or self.folder / "client_key"),
            "-o", f"UserKnownHostsFile={self.folder / 'known_hosts'}",
            "-o", "StrictHostKeyChecking=yes", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes",
            "-F", "/dev/null"])
