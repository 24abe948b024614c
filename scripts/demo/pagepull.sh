#!/usr/bin/env bash
# pagepull fetching from a small web server that this demo starts on loopback.
set -euo pipefail
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
pull="$QUARTET_BIN/pagepull"
site="$DEMO_DIR/pagepull-site"
mkdir -p "$site"
printf '<html><body><p>Hello from the loopback server.</p></body></html>\n' >"$site/index.html"
head -c 100000 /dev/urandom >"$site/data.bin"

port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    "$pull" /t=1 "http://127.0.0.1:$port/index.html" "$DEMO_DIR/ready.htm" 2>/dev/null && break
    sleep 0.1
done
echo "\$ pagepull http://127.0.0.1:$port/index.html"
"$pull" "http://127.0.0.1:$port/index.html"

echo "\$ pagepull http://127.0.0.1:$port/data.bin data.bin"
"$pull" "http://127.0.0.1:$port/data.bin" "$DEMO_DIR/data.bin"
cmp "$site/data.bin" "$DEMO_DIR/data.bin" && echo "data.bin: $(wc -c <"$DEMO_DIR/data.bin") bytes, identical"

echo "\$ pagepull http://127.0.0.1:$port/missing.html"
status=0
"$pull" "http://127.0.0.1:$port/missing.html" 2>&1 | head -2 || true
"$pull" "http://127.0.0.1:$port/missing.html" >/dev/null 2>&1 || status=$?
echo "exit code $status (404 as a shell sees it)"

echo "\$ pagepull /version"
"$pull" /version 2>&1 || true
