#!/usr/bin/env bash
# 16 KB SSL 3.0 records under RC4-128 with MD5, sealed and opened, beside this code's own RC4
# and MD5 over the same bytes and `openssl speed` for RC4 and MD5 on 16 KB buffers, in one run.
# A record should cost at most 1.1 times its RC4 and MD5 work.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$root/build/release/benchmarks/ssl_record_bench
[ -x "$bench" ] || { echo "build the release tree first (scripts/build.sh release)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$bench" --benchmark_format=json --benchmark_min_time=1 >"$scratch/ours.json"
openssl speed -mr -seconds 2 -bytes 16384 md5 >"$scratch/theirs.txt" 2>/dev/null
openssl speed -mr -seconds 2 -bytes 16384 -provider legacy -provider default rc4 \
    >>"$scratch/theirs.txt" 2>/dev/null

/usr/bin/python3 - "$scratch/ours.json" "$scratch/theirs.txt" <<'PY'
import json
import sys

ours = {b["name"]: b["bytes_per_second"] / 1e6 for b in json.load(open(sys.argv[1]))["benchmarks"]}
theirs = {}
for line in open(sys.argv[2]):
    parts = line.strip().split(":")
    if parts[0] == "+F":  # +F:n:name:bytes per second
        theirs[parts[2]] = float(parts[3]) / 1e6
work = ours["Rc4AndMd5Over16K"]
peer_work = 1 / (1 / theirs["rc4"] + 1 / theirs["md5"])
print("%-34s %10s %22s" % ("16 KB records, RC4-128/MD5", "MB/s", "time over RC4+MD5 work"))
for name in ("SealRecord16K", "OpenRecord16K"):
    print("%-34s %10.1f %22.3f" % (name, ours[name], work / ours[name]))
print("%-34s %10.1f" % ("RC4 + MD5, pagepull/ssl/crypto", work))
print("%-34s %10.1f" % ("RC4 + MD5, openssl speed", peer_work))
PY
