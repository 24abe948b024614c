"""Writes a dump of 10,000 keys holding 100,000 values of mixed types to standard output (or
of the number of keys given)."""
import sys

keys = int(sys.argv[1]) if len(sys.argv) > 1 else 10000

out = sys.stdout
out.write(";hivewand bench\n")
for k in range(keys):
    out.write(f"[Group{k // 100:03d}\\Key{k % 100:02d}]\n")
    for v in range(10):
        n = k * 10 + v
        kind = v % 4
        if kind == 0:
            out.write(f"Number{v}={n}\n")
        elif kind == 1:
            out.write(f"Text{v}=\"value {n} with a \"\"quote\"\"\"\n")
        elif kind == 2:
            out.write(f"Binary{v}=&x{n:08x}{'00ff' * 8}\n")
        else:
            out.write(f"Path{v}=%\"%HOME%\\dir{n}\"\n")
