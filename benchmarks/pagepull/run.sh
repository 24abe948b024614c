#!/usr/bin/env bash
# pagepull beside curl, both against nginx on loopback: a 1 GB download to a file and to
# /dev/null, and 1,000 small requests, one process each. Prints the best of three runs of each
# and the ratios.
set -euo pipefail
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
pull="${QUARTET_BIN:?}/pagepull"
work=$(mktemp -d)
trap 'kill "$nginx" 2>/dev/null || true; rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
mkdir -p "$work/site"
head -c $((64 << 20)) /dev/urandom >"$work/block"
for _ in $(seq 16); do cat "$work/block"; done >"$work/site/large.bin"
rm "$work/block"
printf '<html><p>small page</p></html>\n' >"$work/site/small.html"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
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
}
CONF
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
nginx=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/small.html" && break; sleep 0.1; done
url="http://127.0.0.1:$port"

# The best of three runs, in seconds: the machine may be busy with other work.
seconds() {
    local best="" start end took
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
        best=$(awk -v a="$best" -v b="$took" 'BEGIN { print (a == "" || b < a) ? b : a }')
        rm -f "$work/out.bin"
    done
    echo "$best"
}
small_run() {
    for _ in $(seq 1000); do "$@"; done
}
report() {
    awk -v what="$1" -v p="$2" -v c="$3" \
        'BEGIN { printf "%-24s pagepull %6.2f s   curl %6.2f s   curl/pagepull %.2f\n", what, p, c, c / p }'
}

cat "$work/site/large.bin" >/dev/null
p=$(seconds "$pull" "$url/large.bin" "$work/out.bin")
c=$(seconds curl -s -o "$work/out.bin" "$url/large.bin")
report "1 GB to a file" "$p" "$c"
p=$(seconds "$pull" "$url/large.bin" /dev/null)
c=$(seconds curl -s -o /dev/null "$url/large.bin")
report "1 GB to /dev/null" "$p" "$c"
p=$(seconds small_run "$pull" "$url/small.html" /dev/null)
c=$(seconds small_run curl -s -o /dev/null "$url/small.html")
report "1,000 small requests" "$p" "$c"
