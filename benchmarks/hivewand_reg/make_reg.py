"""Writes a .reg file in regedit's form (UTF-16LE, CR LF) of KEYS keys under
HKEY_LOCAL_MACHINE\\Software\\Bench holding ten values each of mixed types."""
import sys

keys = int(sys.argv[1])
lines = ["Windows Registry Editor Version 5.00", ""]
for k in range(keys):
    lines.append(f"[HKEY_LOCAL_MACHINE\\Software\\Bench\\Group{k // 100:03d}\\Key{k % 100:02d}]")
    for v in range(10):
        n = k * 10 + v
        kind = v % 4
        if kind == 0:
            lines.append(f'"Number{v}"=dword:{n:08x}')
        elif kind == 1:
            lines.append(f'"Text{v}"="value {n} with a \\"quote\\" and a \\\\"')
        elif kind == 2:
            data = n.to_bytes(4, "little") + bytes(range(40))
            lines.append(f'"Binary{v}"=hex:' + ",".join(f"{b:02x}" for b in data))
        else:
            data = f"%HOME%\\dir{n}\0".encode("utf-16-le")
            lines.append(f'"Path{v}"=hex(2):' + ",".join(f"{b:02x}" for b in data))
    lines.append("")
sys.stdout.buffer.write(b"\xff\xfe" + "\r\n".join(lines + [""]).encode("utf-16-le"))
