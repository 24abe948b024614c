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

. "$root/benchmarks/common.sh"
seconds=$(quick_size 2 1)
"$bench" --benchmark_format=json --benchmark_min_time="$(quick_size 1 0.01)" >"$scratch/ours.json"
openssl speed -mr -seconds "$seconds" -bytes 16384 md5 >"$scratch/theirs.txt" 2>/dev/null
openssl speed -mr -seconds "$seconds" -bytes 16384 -provider legacy -provider default rc4 \
    >>"$scratch/theirs.txt" 2>/dev/null

/usr/bin/python3 - "$root/benchmarks" "$scratch/ours.json" "$scratch/theirs.txt" <<'PY'
import json
import sys

sys.path.insert(0, sys.argv.pop(1))
from measure import heading, row  # noqa: E402

ours = {b["name"]: b["bytes_per_second"] / 1e6 for b in json.load(open(sys.argv[1]))["benchmarks"]}
theirs = {}
for line in open(sys.argv[2]):
    parts = line.strip().split(":")
    if parts[0] == "+F":  # +F:n:name:bytes per second
        theirs[parts[2]] = float(parts[3]) / 1e6
work = ours["Rc4AndMd5Over16K"]
peer_work = 1 / (1 / theirs["rc4"] + 1 / theirs["md5"])
# Seconds for 1 GB; memory is not measured here (the programs run many cases at once).
print(heading())
for name in ("SealRecord16K", "OpenRecord16K"):
    print(row(f"{name}, 1 GB", (1e3 / ours[name], None), "own RC4 + MD5 work",
              (1e3 / work, None)))
print(row("RC4 + MD5 over 16 KB, 1 GB", (1e3 / work, None), "openssl speed",
          (1e3 / peer_work, None)))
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
