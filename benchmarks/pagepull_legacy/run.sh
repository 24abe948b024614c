#!/usr/bin/env bash
# pagepull over its own SSL 3.0 engine beside the old-protocol peer's s_client, both against
# the peer's s_server -WWW (RC4-MD5) on loopback: a 100 MB download, and 200 small requests one
# process each, with sessions resumed (the server sends close_notify) and without.
set -euo pipefail
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
pull="${QUARTET_BIN:?}/pagepull"
peer="${QUARTET_SSL_PEER:-$(cd "$(dirname "$0")/../.." && pwd)/../shared/tools/ssl-peer/openssl}"
if [ ! -x "$peer" ]; then
    echo "skipped: no SSL 3.0 peer at $peer (set QUARTET_SSL_PEER)"
    exit 0
fi
work=$(mktemp -d)
servers=()
trap 'kill "${servers[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
. "$(cd "$(dirname "$0")" && pwd)/../common.sh"
mkdir -p "$work/site"
head -c $(quick_size $((100 << 20)) 65536) /dev/urandom >"$work/site/large.bin"
printf '<html><p>small page</p></html>\n' >"$work/site/small.html"
cd "$work"
openssl req -x509 -md5 -newkey rsa:1024 -nodes -keyout root.key -out root.pem -subj /CN=bench \
    -days 1 2>/dev/null
openssl req -new -newkey rsa:1024 -nodes -keyout leaf.key -out leaf.csr -subj /CN=localhost \
    2>/dev/null
openssl x509 -req -md5 -in leaf.csr -CA root.pem -CAkey root.key -CAcreateserial -out leaf.pem \
    -days 1 2>/dev/null
"$(dirname "$pull")/hivewand" set 'Software\Brimwell\Pagepull' TrustedRoots "\"$work/root.pem\""
free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# serve PORT [VAR=VALUE]: s_server -WWW over SSL 3.0 with RC4-MD5 in the site folder.
serve() {
    (cd site && exec env ${2:-} "$peer" s_server -accept "$1" -WWW -cert ../leaf.pem -key ../leaf.key \
        -cert_chain ../root.pem -no_ssl2 -no_tls1 -no_tls1_1 -no_tls1_2 -cipher RC4-MD5 \
        </dev/null >/dev/null 2>&1) &
    servers+=($!)
}
plain=$(free_port)
resuming=$(free_port)
serve "$plain"
serve "$resuming" PEER_CLOSE_NOTIFY=1
sleep 1
printf 'GET /large.bin HTTP/1.0\r\n\r\n' >large.req
printf 'GET /small.html HTTP/1.0\r\n\r\n' >small.req
client() {  # client PORT REQUEST: the peer's client, its output to standard output
    echo "$peer s_client -connect 127.0.0.1:$1 -ssl3 -cipher RC4-MD5 -quiet -ign_eof <$2"
}

heading
row "100 MB SSL 3.0 RC4-MD5 to a file" \
    "$(measure -- "$pull" "https://localhost:$plain/large.bin" "$work/out.bin")" "s_client" \
    "$(measure --out "$work/out.bin" -- bash -c "$(client "$plain" large.req) 2>/dev/null")"
row "200 small requests, full handshakes" \
    "$(measure_loop 200 "$pull" "https://localhost:$plain/small.html" /dev/null)" "s_client" \
    "$(measure_loop 200 bash -c "$(client "$plain" small.req) >/dev/null 2>&1")"
"$pull" "https://localhost:$resuming/small.html" /dev/null
row "200 small requests, resumed" \
    "$(measure_loop 200 "$pull" "https://localhost:$resuming/small.html" /dev/null)" "s_client" \
    "$(measure_loop 200 bash -c "$(client "$resuming" small.req) >/dev/null 2>&1")"
