#!/usr/bin/env bash
# hivewand beside hivex's tools on one tree of 100,000 values in 10,000 keys:
#   get key (dump)      against hivexregedit --export of the tree saved as a hive
#   set key of the dump against hivexregedit --merge of the exported text into a hive
#   save and load of the tree on their own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wand="${QUARTET_BIN:?}/hivewand"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
cd "$work"

seconds() {  # seconds COMMAND...: runs it once, prints the wall time
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
report() {  # report NAME OURS PEER PEER_NAME
    printf '%-34s %7.3f s   %-28s %7.3f s   ratio %5.2fx\n' "$1" "$2" "$4" "$3" "$(awk -v a="$2" -v b="$3" 'BEGIN { print b / a }')"
}

/usr/bin/python3 "$here/make_tree.py" >tree.txt
values=100000
set_key=$(seconds "$wand" set key 'Software\Bench' tree.txt)
get_key=$(seconds "$wand" get key 'Software\Bench' dump.txt)
save=$(seconds "$wand" save key 'Software\Bench' tree.hiv)
"$wand" set 'Software\Loaded' Before 1
load=$(seconds "$wand" load key 'Software\Loaded' tree.hiv)

export_time=$(seconds sh -c "hivexregedit --export tree.hiv '\\' >export.reg")
"$wand" set 'Software\Empty' Gone 1 && "$wand" delete 'Software\Empty' Gone
"$wand" save key 'Software\Empty' merged.hiv
merge_time=$(seconds hivexregedit --merge merged.hiv export.reg)
cmp -s <(hivexregedit --export merged.hiv '\') export.reg || echo "warning: merged hive differs"

echo "tree: $values values in 10,000 keys; dump $(wc -c <tree.txt) bytes, hive $(wc -c <tree.hiv) bytes"
report "get key (dump)" "$get_key" "$export_time" "hivexregedit --export"
report "set key (read the dump)" "$set_key" "$merge_time" "hivexregedit --merge"
printf '%-34s %7.3f s   %8.0f values/s\n' "save (hive file)" "$save" "$(awk -v a="$save" -v n="$values" 'BEGIN { print n / a }')"
printf '%-34s %7.3f s   %8.0f values/s\n' "load (hive file)" "$load" "$(awk -v a="$load" -v n="$values" 'BEGIN { print n / a }')"
