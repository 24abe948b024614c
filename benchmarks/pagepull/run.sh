#!/usr/bin/env bash
# pagepull beside curl, both against nginx on loopback: a 1 GB download to a file and to
# /dev/null, and 1,000 small requests, one process each; then over TLS 1.3 a 1 GB download to a
# file and 200 small requests. Best of three runs and peak memory of each side.
set -euo pipefail
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
pull="${QUARTET_BIN:?}/pagepull"
work=$(mktemp -d)
trap 'kill "$nginx" 2>/dev/null || true; rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
. "$(cd "$(dirname "$0")" && pwd)/../common.sh"
mkdir -p "$work/site"
head -c $(quick_size $((64 << 20)) 65536) /dev/urandom >"$work/block"
for _ in $(seq 16); do cat "$work/block"; done >"$work/site/large.bin"
rm "$work/block"
printf '<html><p>small page</p></html>\n' >"$work/site/small.html"
free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
tls_port=$(free_port)
# A certificate authority of its own, trusted by both clients for this run only.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/ca.key" \
    -out "$work/ca.pem" -subj /CN=bench -days 1 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/leaf.key" \
    -out "$work/leaf.csr" -subj /CN=localhost 2>/dev/null
printf 'subjectAltName=DNS:localhost\n' >"$work/san.cnf"
openssl x509 -req -in "$work/leaf.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
    -CAcreateserial -out "$work/leaf.pem" -days 1 -extfile "$work/san.cnf" 2>/dev/null
export SSL_CERT_FILE="$work/ca.pem"
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
error_log $work/error.log;
pid $work/nginx.pid;
events { worker_connections 256; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    fastcgi_temp_path $work/fastcgi;
    uwsgi_temp_path $work/uwsgi;
    scgi_temp_path $work/scgi;
    server { listen 127.0.0.1:$port; root $work/site; }
    server {
        listen 127.0.0.1:$tls_port ssl;
        ssl_protocols TLSv1.3;
        ssl_certificate $work/leaf.pem;
        ssl_certificate_key $work/leaf.key;
        root $work/site;
    }
}
CONF
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
nginx=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/small.html" && break; sleep 0.1; done
url="http://127.0.0.1:$port"

heading
cat "$work/site/large.bin" >/dev/null
row "1 GB to a file" "$(measure -- "$pull" "$url/large.bin" "$work/out.bin")" "curl" \
    "$(measure -- curl -s -o "$work/out.bin" "$url/large.bin")"
row "1 GB to /dev/null" "$(measure -- "$pull" "$url/large.bin" /dev/null)" "curl" \
    "$(measure -- curl -s -o /dev/null "$url/large.bin")"
row "1,000 small requests" "$(measure_loop 1000 "$pull" "$url/small.html" /dev/null)" "curl" \
    "$(measure_loop 1000 curl -s -o /dev/null "$url/small.html")"
tls="https://localhost:$tls_port"
row "1 GB TLS 1.3 to a file" "$(measure -- "$pull" "$tls/large.bin" "$work/out.bin")" "curl" \
    "$(measure -- curl -s --cacert "$SSL_CERT_FILE" -o "$work/out.bin" "$tls/large.bin")"
row "200 small https requests" "$(measure_loop 200 "$pull" "$tls/small.html" /dev/null)" "curl" \
    "$(measure_loop 200 curl -s --cacert "$SSL_CERT_FILE" -o /dev/null "$tls/small.html")"
rm -f "$work/out.bin"
