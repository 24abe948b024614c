#!/usr/bin/env bash
# chartle drawing one chart of each type from a small table; the GIFs stay in build/demo/chartle.
set -euo pipefail
chart="$QUARTET_BIN/chartle"
out=$(cd "$QUARTET_BIN/../.." && pwd)/demo/chartle
mkdir -p "$out"
table="$DEMO_DIR/sales.csv"
cat >"$table" <<'TABLE'
Month,North,South,West
Jan,12,8,5
Feb,15,9,7
Mar,18,11,6
Apr,14,13,9
May,21,12,11
Jun,25,15,10
TABLE
echo "\$ cat sales.csv"
cat "$table"

draw() {
    local name=$1
    shift
    echo "\$ chartle $* /input=sales.csv /output=$name"
    "$chart" "$@" "/input=$table" "/output=$out/$name"
    echo "$out/$name: $(wc -c <"$out/$name") bytes"
}
draw line.gif /line /size=480,320 /caption=Sales /ygrid /xmark /ymark /joints=2
draw scatter.gif /scatter /size=480,320 /joints=3 /ymark
draw bar.gif /bar /size=480,320 /caption=Sales /ygrid /ymark
draw stack.gif /stack /size=480,320 /caption=Sales /ymark
draw pie.gif /pie /size=400,300 /caption=North
draw pie-columns.gif /pie=columns /size=400,300 /caption=Totals
draw legend.gif /legend /size=120,60
