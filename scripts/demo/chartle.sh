#!/usr/bin/env bash
# chartle drawing one chart of each type from a small table; the GIFs stay in build/demo/chartle.
# With CHARTLE_PICTURES set (scripts/readme_pictures.sh) it draws the same charts as PNG files
# into that folder instead. The bar chart is drawn as SVG too, in both.
set -euo pipefail
chart="$QUARTET_BIN/chartle"
if [ -n "${CHARTLE_PICTURES:-}" ]; then
    out=$CHARTLE_PICTURES
    kind=png
else
    out=$(cd "$QUARTET_BIN/../.." && pwd)/demo/chartle
    kind=gif
fi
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
    local name=$1.$kind
    shift
    draw_as "$name" "$@"
}
draw_as() {
    local name=$1
    shift
    echo "\$ chartle $* /input=sales.csv /output=$name"
    "$chart" "$@" "/input=$table" "/output=$out/$name"
    echo "$out/$name: $(wc -c <"$out/$name") bytes"
}
draw line /line /size=480,320 /caption=Sales /ygrid /xmark /ymark /joints=2
draw scatter /scatter /size=480,320 /joints=3 /ymark
draw bar /bar /size=480,320 /caption=Sales /ygrid /ymark
draw stack /stack /size=480,320 /caption=Sales /ymark
draw pie /pie /size=400,300 /caption=North
draw pie-columns /pie=columns /size=400,300 /caption=Totals
draw legend /legend /size=120,60
# The bar chart once more as SVG: the same layout, with its text as text.
draw_as bar.svg /bar /size=480,320 /caption=Sales /ygrid /ymark
