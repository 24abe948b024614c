#!/usr/bin/env bash
# The primitives beside `openssl speed` on this machine, in one run: MD5, SHA-1 and RC4
# throughput on 8192-byte buffers and RSA-1024 public and private operations, with the peak
# memory of each whole run. The 512-bit Diffie-Hellman agreement has no peer (OpenSSL's speed
# test has no 512-bit group) and is shown alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$root/build/release/benchmarks/crypto_bench
[ -x "$bench" ] || { echo "build the release tree first (scripts/build.sh release)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

. "$root/benchmarks/common.sh"

ours=$(measure --runs 1 --out "$scratch/ours.json" -- \
    "$bench" --benchmark_format=json --benchmark_min_time=1)
theirs=()
theirs+=("$(measure --runs 1 --out "$scratch/theirs1.txt" -- \
    openssl speed -mr -seconds 2 -bytes 8192 md5 sha1 2>/dev/null)")
theirs+=("$(measure --runs 1 --out "$scratch/theirs2.txt" -- \
    openssl speed -mr -seconds 2 -bytes 8192 -provider legacy -provider default rc4 2>/dev/null)")
theirs+=("$(measure --runs 1 --out "$scratch/theirs3.txt" -- \
    openssl speed -mr -seconds 2 rsa1024 2>/dev/null)")
cat "$scratch"/theirs?.txt >"$scratch/theirs.txt"

/usr/bin/python3 - "$root/benchmarks" "$scratch/ours.json" "$scratch/theirs.txt" "$ours" \
    "${theirs[@]}" <<'PY'
import json
import sys

sys.path.insert(0, sys.argv[1])
from measure import RATIO  # noqa: E402

ours = {b["name"]: b for b in json.load(open(sys.argv[2]))["benchmarks"]}
theirs = {}
for line in open(sys.argv[3]):
    parts = line.strip().split(":")
    if parts[0] == "+F":  # +F:n:name:bytes per second
        theirs[parts[2]] = float(parts[3])
    elif parts[0] == "+F2" and parts[2] == "1024":  # +F2:n:bits:sign/s:verify/s
        theirs["rsa private"], theirs["rsa public"] = float(parts[3]), float(parts[4])


def rate(name):
    b = ours[name]
    return b["bytes_per_second"] if "bytes_per_second" in b else 1e9 / b["real_time"]


# Rates, so Quartet's time over the peer's is the peer's rate over Quartet's.
rows = [
    ("MD5 (MB/s)", rate("Md5") / 1e6, theirs["md5"] / 1e6),
    ("SHA-1 (MB/s)", rate("Sha1") / 1e6, theirs["sha1"] / 1e6),
    ("RC4 (MB/s)", rate("Rc4") / 1e6, theirs["rc4"] / 1e6),
    ("RSA-1024 public (op/s)", rate("RsaPublic1024"), theirs["rsa public"]),
    ("RSA-1024 private (op/s)", rate("RsaPrivate1024"), theirs["rsa private"]),
]
print("%-26s %20s %12s %14s" % ("", "pagepull/ssl/crypto", "openssl", RATIO))
for name, mine, peer in rows:
    print("%-26s %20.1f %12.1f %14.2f" % (name, mine, peer, peer / mine))
print("%-26s %20.1f %12s" % ("DH-512 agree (op/s)", rate("DhAgree512"), "(no peer)"))
peak_ours = int(sys.argv[4].split()[1])
peak_theirs = max(int(figure.split()[1]) for figure in sys.argv[5:])
print("%-26s %20d %12d" % ("peak memory (KiB)", peak_ours, peak_theirs))
PY
