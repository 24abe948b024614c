#!/usr/bin/env bash
# 16 KB SSL 3.0 records under RC4-128 with MD5, sealed and opened, beside this code's own RC4
# and MD5 over the same bytes and `openssl speed` for RC4 and MD5 on 16 KB buffers, in one run.
# A record should cost at most 1.1 times its RC4 and MD5 work.
# Then, against the old-protocol peer's s_server on loopback, this client beside the peer's own
# (s_time, s_client) in the same run: full and resumed RC4-MD5 handshakes per second and the
# time to send 64 MB.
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

peer=${QUARTET_SSL_PEER:-$root/../shared/tools/ssl-peer/openssl}
if [ ! -x "$peer" ]; then
    echo "no SSL 3.0 peer at $peer: handshake comparison skipped"
    exit 0
fi
# The peer's server looks up every client's name; in a network namespace of its own that fails
# at once instead of costing each connection a resolver round.
hs=$root/build/release/benchmarks/ssl_handshake_bench
here=$(cd "$(dirname "$0")" && pwd)
if unshare -n true 2>/dev/null; then
    unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$here/peer_handshakes.sh" \
        "$peer" "$hs" "$scratch"
else
    bash "$here/peer_handshakes.sh" "$peer" "$hs" "$scratch"
fi
