#!/usr/bin/env bash
# hivewand beside hivex's tools on one tree of 100,000 values in 10,000 keys:
#   get key (dump)      against hivexregedit --export of the tree saved as a hive
#   set key of the dump against hivexregedit --merge of the exported text into a hive
#   save and load of the tree on their own (no peer).
# Each side's time and peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wand="${QUARTET_BIN:?}/hivewand"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUARTET_HOME="$work/home"
cd "$work"

. "$here/../common.sh"

keys=$(quick_size 10000 20)
/usr/bin/python3 "$here/make_tree.py" "$keys" >tree.txt
values=$((keys * 10))
# Each step changes the store, so each runs once.
set_key=$(measure --runs 1 -- "$wand" set key 'Software\Bench' tree.txt)
get_key=$(measure --runs 1 -- "$wand" get key 'Software\Bench' dump.txt)
save=$(measure --runs 1 -- "$wand" save key 'Software\Bench' tree.hiv)
"$wand" set 'Software\Loaded' Before 1
load=$(measure --runs 1 -- "$wand" load key 'Software\Loaded' tree.hiv)

export_time=$(measure --runs 1 --out export.reg -- hivexregedit --export tree.hiv '\')
"$wand" set 'Software\Empty' Gone 1 && "$wand" delete 'Software\Empty' Gone
"$wand" save key 'Software\Empty' merged.hiv
merge_time=$(measure --runs 1 -- hivexregedit --merge merged.hiv export.reg)
cmp -s <(hivexregedit --export merged.hiv '\') export.reg || echo "warning: merged hive differs"

echo "tree: $values values in $keys keys; dump $(wc -c <tree.txt) bytes, hive $(wc -c <tree.hiv) bytes"
heading
row "get key (dump)" "$get_key" "hivexregedit --export" "$export_time"
row "set key (read the dump)" "$set_key" "hivexregedit --merge" "$merge_time"
row "save (hive file)" "$save" -
row "load (hive file)" "$load" -
