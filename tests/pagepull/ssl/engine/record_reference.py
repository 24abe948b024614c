"""SSL 3.0 and SSL 2.0 records computed from RFC 6101 and the SSL 2.0 record format, as an
independent check of the engine's record layer. Every argument and result is hex.

  mac3 md5|sha1 SECRET SEQ TYPE CONTENT         the SSL 3.0 record MAC
  mac2 SECRET SEQ CONTENT                       the SSL 2.0 record MAC (MD5)
  seal3 KEY MACSECRET SEQ TYPE CONTENT...       RC4-128/MD5 records, one per CONTENT
  open3 KEY MACSECRET SEQ RECORDS               "TYPE CONTENT" per record, or "bad-mac"
  seal2 KEY SEQ CONTENT...                      SSL 2.0 RC4-128/MD5 records, 2-byte headers
  open2 KEY SEQ RECORDS                         "CONTENT" per record, or "bad-mac"
"""
import hashlib
import sys


class Rc4:
    def __init__(self, key):
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) % 256
            s[i], s[j] = s[j], s[i]
        self.s, self.i, self.j = s, 0, 0

    def crypt(self, data):
        out = bytearray()
        s = self.s
        for byte in data:
            self.i = (self.i + 1) % 256
            self.j = (self.j + s[self.i]) % 256
            s[self.i], s[self.j] = s[self.j], s[self.i]
            out.append(byte ^ s[(s[self.i] + s[self.j]) % 256])
        return bytes(out)


def mac3(name, secret, seq, rtype, content):
    pad = 48 if name == "md5" else 40
    h = lambda data: hashlib.new(name, data).digest()
    inner = h(secret + b"\x36" * pad + seq.to_bytes(8, "big") + bytes([rtype]) +
              len(content).to_bytes(2, "big") + content)
    return h(secret + b"\x5c" * pad + inner)


def mac2(secret, seq, content):
    return hashlib.md5(secret + content + (seq & 0xFFFFFFFF).to_bytes(4, "big")).digest()


def main(args):
    command = args[0]
    x = bytes.fromhex
    if command == "mac3":
        print(mac3(args[1], x(args[2]), int(args[3]), int(args[4]), x(args[5])).hex())
    elif command == "mac2":
        print(mac2(x(args[1]), int(args[2]), x(args[3])).hex())
    elif command == "seal3":
        rc4, secret, seq, rtype = Rc4(x(args[1])), x(args[2]), int(args[3]), int(args[4])
        out = b""
        for n, content in enumerate(map(x, args[5:])):
            body = rc4.crypt(content + mac3("md5", secret, seq + n, rtype, content))
            out += bytes([rtype, 3, 0]) + len(body).to_bytes(2, "big") + body
        print(out.hex())
    elif command == "open3":
        rc4, secret, seq, data = Rc4(x(args[1])), x(args[2]), int(args[3]), x(args[4])
        while data:
            rtype, length = data[0], int.from_bytes(data[3:5], "big")
            body, data = rc4.crypt(data[5:5 + length]), data[5 + length:]
            content, mac = body[:-16], body[-16:]
            if mac != mac3("md5", secret, seq, rtype, content):
                print("bad-mac")
                return
            print(rtype, content.hex())
            seq += 1
    elif command == "seal2":
        rc4, key, seq = Rc4(x(args[1])), x(args[1]), int(args[2])
        out = b""
        for n, content in enumerate(map(x, args[3:])):
            body = rc4.crypt(mac2(key, seq + n, content) + content)
            out += (0x8000 | len(body)).to_bytes(2, "big") + body
        print(out.hex())
    elif command == "open2":
        rc4, key, seq, data = Rc4(x(args[1])), x(args[1]), int(args[2]), x(args[3])
        while data:
            length = int.from_bytes(data[0:2], "big") & 0x7FFF
            body, data = rc4.crypt(data[2:2 + length]), data[2 + length:]
            if body[:16] != mac2(key, seq, body[16:]):
                print("bad-mac")
                return
            print(body[16:].hex())
            seq += 1


main(sys.argv[1:])
