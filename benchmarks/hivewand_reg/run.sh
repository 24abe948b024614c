#!/usr/bin/env bash
# hivewand's .reg files beside hivexregedit on one tree of 100,000 values in 10,000 keys:
#   export  against hivexregedit --export of the tree saved as a hive
#   import  (into an empty store) against hivexregedit --merge of its export into an empty hive
# and the same tree at a tenth of the size, to show that memory stays flat as files grow.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wand="${QUARTET_BIN:?}/hivewand"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

. "$here/../common.sh"

prefix='HKEY_LOCAL_MACHINE\Software\Bench'
same_values="import sys; sys.path.insert(0, '$here/../../tests/e2e'); from reg_files import read_reg
a, b = ({k: v for k, v in read_reg(open(f, 'rb').read()).items() if v} for f in sys.argv[1:])
sys.exit(a != b)"
heading
for keys in 1000 10000; do
    [ -n "${QUARTET_BENCH_QUICK:-}" ] && keys=$((keys / 100))
    values=$((keys * 10))
    /usr/bin/python3 "$here/make_reg.py" "$keys" >tree.reg
    export QUARTET_HOME="$work/home$keys"
    # Each import fills an empty store, so it runs once.
    import=$(measure --runs 1 -- "$wand" import tree.reg)
    exported=$(measure -- "$wand" export 'Software\Bench' ours.reg)
    /usr/bin/python3 -c "$same_values" ours.reg tree.reg || echo "warning: the export differs"
    "$wand" save key 'Software\Bench' tree.hiv
    their_export=$(measure --out theirs.reg -- hivexregedit --export --prefix "$prefix" tree.hiv '\')
    "$wand" set 'Software\Empty' Gone 1 && "$wand" delete 'Software\Empty' Gone
    "$wand" save key 'Software\Empty' merged.hiv
    merge=$(measure --runs 1 -- hivexregedit --merge --prefix "$prefix" merged.hiv theirs.reg)
    row "export, $values values" "$exported" "hivexregedit --export" "$their_export"
    row "import, $values values" "$import" "hivexregedit --merge" "$merge"
    rm -f tree.hiv merged.hiv
done
echo "file of $values values: $(wc -c <tree.reg) bytes"
