#!/usr/bin/env bash
# The primitives beside `openssl speed` on this machine, in one run: MD5, SHA-1 and RC4
# throughput on 8192-byte buffers, RSA-1024 public and private operations, and a 512-bit
# Diffie-Hellman agreement (OpenSSL's speed test has no 512-bit group; its RSA-1024 private
# operation, two 512-bit exponentiations, stands in at half its rate).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$root/build/release/benchmarks/crypto_bench
[ -x "$bench" ] || { echo "build the release tree first (scripts/build.sh release)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$bench" --benchmark_format=json --benchmark_min_time=1 >"$scratch/ours.json"
openssl speed -mr -seconds 2 -bytes 8192 md5 sha1 >"$scratch/theirs.txt" 2>/dev/null
openssl speed -mr -seconds 2 -bytes 8192 -provider legacy -provider default rc4 \
    >>"$scratch/theirs.txt" 2>/dev/null
openssl speed -mr -seconds 2 rsa1024 >>"$scratch/theirs.txt" 2>/dev/null

/usr/bin/python3 - "$scratch/ours.json" "$scratch/theirs.txt" <<'PY'
import json
import sys

ours = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
theirs = {}
for line in open(sys.argv[2]):
    parts = line.strip().split(":")
    if parts[0] == "+F":  # +F:n:name:bytes per second
        theirs[parts[2]] = float(parts[3])
    elif parts[0] == "+F2" and parts[2] == "1024":  # +F2:n:bits:sign/s:verify/s
        theirs["rsa private"], theirs["rsa public"] = float(parts[3]), float(parts[4])

def rate(name):
    b = ours[name]
    return b["bytes_per_second"] if "bytes_per_second" in b else 1e9 / b["real_time"]

rows = [
    ("MD5 (MB/s)", rate("Md5") / 1e6, theirs["md5"] / 1e6),
    ("SHA-1 (MB/s)", rate("Sha1") / 1e6, theirs["sha1"] / 1e6),
    ("RC4 (MB/s)", rate("Rc4") / 1e6, theirs["rc4"] / 1e6),
    ("RSA-1024 public (op/s)", rate("RsaPublic1024"), theirs["rsa public"]),
    ("RSA-1024 private (op/s)", rate("RsaPrivate1024"), theirs["rsa private"]),
    ("DH-512 agree (op/s)", rate("DhAgree512"), 2 * theirs["rsa private"]),
]
print("%-26s %12s %12s %8s" % ("", "pagepull", "openssl", "ratio"))
for name, mine, peer in rows:
    print("%-26s %12.1f %12.1f %7.2fx" % (name, mine, peer, peer / mine))
PY
