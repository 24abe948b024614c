"""A scripted SSL 3.0 server that misbehaves in one chosen way, for the client's tests.

  hostile_server.py PORT CASE CERT_HEX MODULUS_HEX EXPONENT_HEX ROOT_HEX

Listens on 127.0.0.1:PORT for one connection, reads the ClientHello, plays CASE, and prints what
the client sent afterwards as "TYPE HEX" lines (records after the client's change cipher spec
decrypted and their MACs removed). CERT/ROOT are DER certificates, the leaf key's modulus and
private exponent serve the signatures and the pre-master secret.
"""
import hashlib
import os
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "engine"))
from record_reference import Rc4, mac3  # noqa: E402

port, case = int(sys.argv[1]), sys.argv[2]
cert, modulus, exponent, root = (bytes.fromhex(a) for a in sys.argv[3:7])
n, d = int.from_bytes(modulus, "big"), int.from_bytes(exponent, "big")
k = (n.bit_length() + 7) // 8
server_random = bytes(range(32))


def u16(v):
    return v.to_bytes(2, "big")


def u24(v):
    return v.to_bytes(3, "big")


def message(kind, body):
    return bytes([kind]) + u24(len(body)) + body


def record(kind, body):
    return bytes([kind, 3, 0]) + u16(len(body)) + body


def server_hello(suite=4, version=0x0300, session=b"", compression=0, pad=b""):
    return message(2, u16(version) + server_random + bytes([len(session)]) + session +
                   u16(suite) + bytes([compression]) + pad)


def certificate(chain):
    body = b"".join(u24(len(c)) + c for c in chain)
    return message(11, u24(len(body)) + body)


def sign(data):
    block = b"\x00\x01" + b"\xff" * (k - 3 - len(data)) + b"\x00" + data
    return pow(int.from_bytes(block, "big"), d, n).to_bytes(k, "big")


def read_record(conn):
    head = b""
    while len(head) < 5:
        chunk = conn.recv(5 - len(head))
        if not chunk:
            return None
        head += chunk
    body = b""
    while len(body) < int.from_bytes(head[3:5], "big"):
        chunk = conn.recv(int.from_bytes(head[3:5], "big") - len(body))
        if not chunk:
            return None
        body += chunk
    return head[0], body


def keys(pre, client_random):
    def salted(secret, first, second, i):
        inner = hashlib.sha1(bytes([64 + i]) * i + secret + first + second).digest()
        return hashlib.md5(secret + inner).digest()
    master = b"".join(salted(pre, client_random, server_random, i) for i in (1, 2, 3))
    block = b"".join(salted(master, server_random, client_random, i) for i in (1, 2, 3, 4))
    return master, block[0:16], block[16:32], block[32:48], block[48:64]


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    print("listening", flush=True)
    conn, _ = listener.accept()
    _, hello = read_record(conn)
    client_random = hello[6:38]
    chain = [cert, root]
    hs = lambda *msgs: record(22, b"".join(msgs))  # noqa: E731
    done = message(14, b"")
    if case == "hello37":
        m = server_hello()
        out = [hs(bytes([2]) + u24(37) + m[4:4 + 37])]
    elif case == "hello71":
        out = [hs(server_hello(session=bytes(32), pad=b"\x00"))]
    elif case == "session-length":
        m = bytearray(server_hello(session=bytes(8)))
        m[4 + 34] = 9
        out = [hs(bytes(m))]
    elif case == "suite5":
        out = [hs(server_hello(suite=5))]
    elif case == "version301":
        out = [hs(server_hello(version=0x0301))]
    elif case == "compression1":
        out = [hs(server_hello(compression=1))]
    elif case == "export-signature35":
        params = u16(64) + b"\xc5" * 64 + u16(3) + b"\x01\x00\x01"
        signed = sign(bytes(35))
        out = [hs(server_hello(suite=3), certificate(chain),
                  message(12, params + u16(len(signed)) + signed))]
    elif case == "split-certificate":
        whole = server_hello() + certificate(chain) + done
        cut = len(server_hello()) + 40
        out = [hs(whole[:cut]), hs(whole[cut:])]
    elif case == "second-request":
        request = message(13, b"\x01\x01" + u16(0))
        out = [hs(server_hello(), certificate(chain), request, request)]
    elif case == "anonymous-request":
        prime = b"\xff" * 16 + b"\xc7"
        kx = message(12, u16(17) + prime + u16(1) + b"\x02" + u16(1) + b"\x05")
        out = [hs(server_hello(suite=0x18), kx, message(13, b"\x01\x01" + u16(0)))]
    elif case in ("dh-prime16", "anonymous-unoffered"):
        kx = message(12, u16(16) + b"\xff" * 16 + u16(1) + b"\x02" + u16(1) + b"\x05")
        out = [hs(server_hello(suite=0x18), kx, done)]
    elif case == "dh-value-not-below-prime":
        prime = b"\xff" * 16 + b"\xc7"
        kx = message(12, u16(17) + prime + u16(1) + b"\x02" + u16(17) + prime)
        out = [hs(server_hello(suite=0x18), kx, done)]
    elif case == "rsa-modulus513":
        params = u16(513) + b"\xc5" * 513 + u16(3) + b"\x01\x00\x01"
        signed = sign(bytes(36))
        out = [hs(server_hello(suite=3), certificate(chain),
                  message(12, params + u16(len(signed)) + signed))]
    elif case == "early-change-cipher-spec":
        out = [hs(server_hello()), record(20, b"\x01")]
    elif case in ("bad-finished", "three-in-one"):
        out = [hs(server_hello(), certificate(chain), done)]
    for r in out:
        conn.sendall(r)
    received = []
    if case in ("bad-finished", "split-certificate", "three-in-one"):
        # The client's flight: key exchange, change cipher spec, Finished.
        kind, body = read_record(conn)
        pre = pow(int.from_bytes(body[4:], "big"), d, n).to_bytes(k, "big")[-48:]
        master, client_mac, server_mac, client_key, server_key = keys(pre, client_random)
        received.append((kind, body))
        kind, body = read_record(conn)
        received.append((kind, body))
        reader = Rc4(client_key)
        kind, body = read_record(conn)
        plain = reader.crypt(body)
        received.append((kind, plain[:-16]))
        if case == "bad-finished":
            writer = Rc4(server_key)
            finished = message(20, os.urandom(36))
            conn.sendall(record(20, b"\x01"))
            conn.sendall(record(22, writer.crypt(finished + mac3("md5", server_mac, 0, 22,
                                                                 finished))))
        else:  # the flight shows the messages were taken; a fatal alert ends it
            conn.sendall(record(21, b"\x02\x28"))
        while True:
            got = read_record(conn)
            if got is None:
                break
            received.append((got[0], reader.crypt(got[1])[:-16]))
    else:
        while True:
            got = read_record(conn)
            if got is None:
                break
            received.append(got)
    for kind, body in received:
        print(kind, body.hex())


main()
