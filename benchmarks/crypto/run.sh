#!/usr/bin/env bash
# The primitives beside `openssl speed` on this machine, in one run: MD5, SHA-1, SHA-256,
# SHA-512, RC4 and DES-CBC throughput on 8192-byte buffers and the RSA public (verify) and
# private (sign) operations of 1024, 2048 and 4096 bits, each as the time of one unit of work,
# with the peak memory of each whole run. The 512-bit Diffie-Hellman agreement has no peer (OpenSSL's speed
# test has no 512-bit group) and is shown alone. The machine is shared: run it a few times
# and read the spread.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$root/build/release/benchmarks/crypto_bench
[ -x "$bench" ] || { echo "build the release tree first (scripts/build.sh release)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

. "$root/benchmarks/common.sh"
seconds=$(quick_size 2 1)

for bits in 2048 4096; do
    openssl genrsa -out "$scratch/rsa$bits.pem" $bits 2>/dev/null
    openssl rsa -in "$scratch/rsa$bits.pem" -traditional -outform DER -out "$scratch/rsa$bits.der" \
        2>/dev/null
done
export QUARTET_RSA_KEYS=$scratch
ours=$(measure --runs 1 --out "$scratch/ours.json" -- \
    "$bench" --benchmark_format=json --benchmark_min_time="$(quick_size 1 0.01)")
theirs=()
theirs+=("$(measure --runs 1 --out "$scratch/theirs1.txt" -- \
    openssl speed -mr -seconds "$seconds" -bytes 8192 md5 sha1 sha256 sha512 \
        2>/dev/null)")
theirs+=("$(measure --runs 1 --out "$scratch/theirs2.txt" -- \
    openssl speed -mr -seconds "$seconds" -bytes 8192 -provider legacy -provider default rc4 \
        des-cbc 2>/dev/null)")
theirs+=("$(measure --runs 1 --out "$scratch/theirs3.txt" -- \
    openssl speed -mr -seconds "$seconds" rsa1024 rsa2048 rsa4096 2>/dev/null)")
cat "$scratch"/theirs?.txt >"$scratch/theirs.txt"

/usr/bin/python3 - "$root/benchmarks" "$scratch/ours.json" "$scratch/theirs.txt" "$ours" \
    "${theirs[@]}" <<'PY'
import json
import sys

sys.path.insert(0, sys.argv[1])
from measure import heading, row  # noqa: E402

ours = {b["name"]: b for b in json.load(open(sys.argv[2]))["benchmarks"]}
theirs = {}
for line in open(sys.argv[3]):
    parts = line.strip().split(":")
    if parts[0] == "+F":  # +F:n:name:bytes per second
        theirs[parts[2]] = float(parts[3])
    elif parts[0] == "+F2":  # +F2:n:bits:sign/s:verify/s
        theirs["rsa private " + parts[2]] = float(parts[3])
        theirs["rsa public " + parts[2]] = float(parts[4])


def rate(name):
    b = ours[name]
    return b["bytes_per_second"] if "bytes_per_second" in b else 1e9 / b["real_time"]


peak_ours = int(sys.argv[4].split()[1])
peak_theirs = max(int(figure.split()[1]) for figure in sys.argv[5:])
# Each case as the time of a fixed amount of work: 1 GB hashed or enciphered, 1000 operations.
cases = [
    ("MD5, 1 GB in 8 KiB buffers", 1e9 / rate("Md5"), 1e9 / theirs["md5"]),
    ("SHA-1, 1 GB in 8 KiB buffers", 1e9 / rate("Sha1"), 1e9 / theirs["sha1"]),
    ("SHA-256, 1 GB in 8 KiB buffers", 1e9 / rate("Sha256"), 1e9 / theirs["sha256"]),
    ("SHA-512, 1 GB in 8 KiB buffers", 1e9 / rate("Sha512"), 1e9 / theirs["sha512"]),
    ("RC4, 1 GB in 8 KiB buffers", 1e9 / rate("Rc4"), 1e9 / theirs["rc4"]),
    ("DES-CBC, 1 GB in 8 KiB buffers", 1e9 / rate("DesCbc"), 1e9 / theirs["des-cbc"]),
    ("RSA-1024 public, 1000 operations", 1e3 / rate("RsaPublic1024"),
     1e3 / theirs["rsa public 1024"]),
    ("RSA-1024 private, 1000 operations", 1e3 / rate("RsaPrivate1024"),
     1e3 / theirs["rsa private 1024"]),
]
for bits in ("2048", "4096"):
    cases.append(("RSA-%s public, 1000 operations" % bits, 1e3 / rate("RsaPublic/" + bits),
                  1e3 / theirs["rsa public " + bits]))
    cases.append(("RSA-%s private, 1000 operations" % bits, 1e3 / rate("RsaPrivate/" + bits),
                  1e3 / theirs["rsa private " + bits]))
print(heading())
for name, mine, peer in cases:
    print(row(name, (mine, peak_ours), "openssl speed", (peer, peak_theirs)))
print(row("DH-512 agreement, 1000 operations", (1e3 / rate("DhAgree512"), peak_ours)))
PY
