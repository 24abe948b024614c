#!/usr/bin/env bash
# For run.sh: this SSL 3.0 client beside the peer's own against the peer's s_server, RC4-MD5:
# full and resumed handshakes per second (the peer's s_time) with a 1024-bit key, full ones with
# a 2048-bit key under sha256, and the time to send 64 MB (the peer's s_client). Arguments: the
# peer tool, ssl_handshake_bench, a scratch folder.
set -euo pipefail
peer=$1 hs=$2
cd "$3"
export OPENSSL_CONF=$(dirname "$peer")/openssl.cnf
openssl req -x509 -md5 -newkey rsa:1024 -nodes -keyout key.pem -out cert.pem -subj /CN=bench \
    -days 1 2>/dev/null
openssl req -x509 -sha256 -newkey rsa:2048 -nodes -keyout key2048.pem -out cert2048.pem \
    -subj /CN=bench -days 1 2>/dev/null
free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
port2048=$(free_port)
# Standard input that never ends: a fifo held open for reading and writing.
mkfifo input
exec 3<>input
"$peer" s_server -accept "$port" -ssl3 -cipher RC4-MD5 -cert cert.pem -key key.pem -quiet \
    <&3 >/dev/null 2>&1 &
server=$!
"$peer" s_server -accept "$port2048" -ssl3 -cipher RC4-MD5 -cert cert2048.pem -key key2048.pem \
    -quiet <&3 >/dev/null 2>&1 &
server2048=$!
trap 'kill $server $server2048 2>/dev/null || true' EXIT
sleep 1
seconds=${QUARTET_BENCH_QUICK:+1}
seconds=${seconds:-10}
ours_full=$("$hs" "$port" full $seconds)
ours_full2048=$("$hs" "$port2048" full $seconds)
ours_resumed=$("$hs" "$port" resumed $seconds)
# s_time prints "N connections in S real seconds" with S whole seconds.
rate() { sed -n 's/^\([0-9]*\) connections in \([0-9.]*\) real seconds.*/\1 \2/p' | tail -1 |
    awk '{ printf "%.1f", $1 / $2 }'; }
# s_time's exit status is not a verdict on the run; its count is.
peer_time() { "$peer" s_time -connect "127.0.0.1:$1" -ssl3 -cipher RC4-MD5 "$2" \
    -time $seconds 2>/dev/null || true; }
theirs_full=$(peer_time "$port" -new | rate)
theirs_full2048=$(peer_time "$port2048" -new | rate)
theirs_resumed=$(peer_time "$port" -reuse | rate)
megabytes=${QUARTET_BENCH_QUICK:+1}
megabytes=${megabytes:-64}
head -c $((megabytes << 20)) /dev/zero | tr '\0' 'x' >bulk.bin
ours_bulk=$("$hs" "$port" bulk "$megabytes")
start=$(date +%s.%N)
"$peer" s_client -connect "127.0.0.1:$port" -ssl3 -cipher RC4-MD5 -quiet -no_ign_eof \
    <bulk.bin >/dev/null 2>&1 || true
end=$(date +%s.%N)
/usr/bin/python3 - "$(dirname "$0")/.." "$ours_full" "$theirs_full" "$ours_full2048" \
    "$theirs_full2048" "$ours_resumed" "$theirs_resumed" "$ours_bulk" "$start" "$end" \
    "$megabytes" <<'PY'
import sys

sys.path.insert(0, sys.argv.pop(1))
from measure import heading, row  # noqa: E402

of, tf, of2, tf2, orr, tr, ob, start, end, megabytes = map(float, sys.argv[1:])
tb = end - start
# Handshakes as the time of 100; memory is not measured here.
print(heading())
print(row("SSL 3.0 RC4-MD5, 100 full handshakes", (100 / of, None), "peer s_time -new",
          (100 / tf, None)))
print(row("SSL 3.0 RC4-MD5, 2048-bit key, 100 full", (100 / of2, None), "peer s_time -new",
          (100 / tf2, None)))
print(row("SSL 3.0 RC4-MD5, 100 resumed handshakes", (100 / orr, None), "peer s_time -reuse",
          (100 / tr, None)))
print(row(f"SSL 3.0 RC4-MD5, {megabytes:.0f} MB sent", (ob, None), "peer s_client", (tb, None)))
PY
