"""Peers for the pagepull tests, all on loopback: a scriptable HTTP server, nginx, tinyproxy,
and the settings store."""
import fcntl
import os
import select
import socket
import subprocess
import termios
import threading
import time
from pathlib import Path

import pytest

from conftest import BIN

OWN_KEY = r"Software\Brimwell\Pagepull"
REGISTRY_VALUE = BIN.parent / "tests" / "registry_value"
NO_PROXY_ENV = {name: "" for name in ("http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY",
                                       "HTTPS_PROXY", "NO_PROXY")}


@pytest.fixture
def pull(run):
    """pull(*args) runs pagepull with the machine's proxy variables cleared."""
    def puller(*args, input=b"", env=None, timeout=60):
        return run("pagepull", *args, input=input, env={**NO_PROXY_ENV, **(env or {})},
                   timeout=timeout)
    return puller


class Connection:
    """One accepted connection, as a script sees it."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.settimeout(10)
        self.data = b""

    def read_head(self):
        """Everything up to and including the empty line that ends the request head."""
        while b"\n\n" not in self.data and b"\r\n\r\n" not in self.data:
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            self.data += chunk
        ends = [(at, at + len(mark)) for mark in (b"\r\n\r\n", b"\n\n")
                if (at := self.data.find(mark)) >= 0]
        end = min(ends)[1] if ends else len(self.data)
        head, self.data = self.data[:end], self.data[end:]
        return head

    def read_body(self, size):
        while len(self.data) < size:
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            self.data += chunk
        body, self.data = self.data[:size], self.data[size:]
        return body

    def send(self, data):
        self.sock.sendall(data)

    def respond(self, status=b"HTTP/1.0 200 OK", headers=(), body=b""):
        self.send(status + b"\r\n" + b"".join(h + b"\r\n" for h in headers) + b"\r\n" + body)


class ScriptServer:
    """A listening socket on a free loopback port; each connection runs `script(conn)` on a
    thread of its own. The request heads the scripts read are kept in `heads`."""

    def __init__(self, script, backlog=16, host="127.0.0.1"):
        self.script = script
        self.heads = []
        self.listener = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, 0))
        self.listener.listen(backlog)
        self.port = self.listener.getsockname()[1]
        self.url = f"http://{f'[{host}]' if ':' in host else host}:{self.port}"
        self.threads = []
        self.running = True
        self.acceptor = threading.Thread(target=self._accept, daemon=True)
        self.acceptor.start()

    def _accept(self):
        while self.running:
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            thread = threading.Thread(target=self._serve, args=(sock,), daemon=True)
            thread.start()
            self.threads.append(thread)

    def _serve(self, sock):
        conn = Connection(sock)
        original = conn.read_head

        def read_head():
            head = original()
            self.heads.append(head)
            return head

        conn.read_head = read_head
        try:
            self.script(conn)
        except OSError:
            pass
        finally:
            sock.close()

    def close(self):
        self.running = False
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        for thread in self.threads:
            thread.join(timeout=15)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, seconds=10):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if process.poll() is not None:
            raise RuntimeError("peer ended early")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def wait_for_peer(process, port):
    """Waits until the legacy peer's s_server (standard output a pipe) takes connections; returns
    what it printed after its ACCEPT line."""
    said = b""
    while b"ACCEPT\n" not in said:
        ready, _, _ = select.select([process.stdout], [], [], 10)
        chunk = os.read(process.stdout.fileno(), 4096) if ready else b""
        assert chunk, f"the peer did not start: {said!r}"
        said += chunk
    # On a busy machine the peer has been seen to say ACCEPT a moment before it takes
    # connections; an empty connection costs it nothing.
    wait_for_port(port, process)
    return said[said.index(b"ACCEPT\n") + 7:]


class Nginx:
    """nginx serving `root` on a free loopback port, in one process of the current user. With
    `tls` (certificate, key, protocols) it speaks https; `extra` goes into its server block and
    `servers` after it, with PORT standing for the port."""

    def __init__(self, root, workdir, tls=None, extra="", servers=""):
        self.port = free_port()
        workdir = Path(workdir)
        workdir.mkdir(parents=True, exist_ok=True)
        listen = f"listen 127.0.0.1:{self.port};"
        if tls:
            certificate, key, protocols = tls
            listen = (f"listen 127.0.0.1:{self.port} ssl; ssl_certificate {certificate}; "
                      f"ssl_certificate_key {key}; ssl_protocols {protocols};")
        conf = workdir / "nginx.conf"
        conf.write_text(f"""
daemon off;
master_process off;
error_log {workdir}/error.log;
pid {workdir}/nginx.pid;
events {{ worker_connections 64; }}
http {{
    access_log off;
    client_body_temp_path {workdir}/body;
    proxy_temp_path {workdir}/proxy;
    fastcgi_temp_path {workdir}/fastcgi;
    uwsgi_temp_path {workdir}/uwsgi;
    scgi_temp_path {workdir}/scgi;
    types {{ text/html html; application/octet-stream bin; }}
    server {{
        {listen}
        root {root};
        {extra}
    }}
    {servers.replace("PORT", str(self.port))}
}}
""")
        self.process = subprocess.Popen(["/usr/sbin/nginx", "-c", str(conf), "-p", str(workdir)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(self.port, self.process)
        self.url = f"{'https://localhost' if tls else 'http://127.0.0.1'}:{self.port}"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)


class Tinyproxy:
    """tinyproxy on a free loopback port, allowing tunnels to any port."""

    def __init__(self, workdir):
        self.port = free_port()
        workdir = Path(workdir)
        workdir.mkdir(parents=True, exist_ok=True)
        conf = workdir / "tinyproxy.conf"
        conf.write_text(f"""Port {self.port}
Listen 127.0.0.1
Allow 127.0.0.1
Timeout 30
MaxClients 20
LogFile "{workdir}/tinyproxy.log"
PidFile "{workdir}/tinyproxy.pid"
""")
        self.process = subprocess.Popen(["/usr/bin/tinyproxy", "-d", "-c", str(conf)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(self.port, self.process)
        self.setting = f"127.0.0.1:{self.port}"
        self.log = workdir / "tinyproxy.log"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)


def set_value(home, root, path, name, kind, data):
    env = dict(os.environ, QUARTET_HOME=str(home))
    subprocess.run([str(REGISTRY_VALUE), "set", root, path, name, kind, str(data)], env=env,
                   check=True)


def get_value(home, root, path, name):
    """The stored bytes, or None when the value is missing."""
    env = dict(os.environ, QUARTET_HOME=str(home))
    done = subprocess.run([str(REGISTRY_VALUE), "get", root, path, name], env=env,
                          capture_output=True)
    return done.stdout if done.returncode == 0 else None


class Session:
    """pagepull with a pseudo-terminal as its controlling terminal."""

    def __init__(self, home, *args, env=None):
        self.master, slave = os.openpty()
        full_env = {**os.environ, **NO_PROXY_ENV, "QUARTET_HOME": str(home), **(env or {})}

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([str(BIN / "pagepull"), *args], stdin=slave,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=full_env, start_new_session=True,
                                        preexec_fn=take_terminal)
        os.close(slave)
        self.screen = b""

    def expect(self, text, seconds=10):
        deadline = time.monotonic() + seconds
        while text not in self.screen:
            ready, _, _ = select.select([self.master], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError(f"no {text!r} on the terminal: {self.screen!r}")
            try:
                self.screen += os.read(self.master, 4096)
            except OSError:
                raise AssertionError(f"terminal closed before {text!r}: {self.screen!r}")
        found = self.screen
        self.screen = b""
        return found

    def type(self, keys):
        os.write(self.master, keys)

    def finish(self):
        out, err = self.process.communicate(timeout=30)
        os.close(self.master)
        return self.process.returncode, out, err
