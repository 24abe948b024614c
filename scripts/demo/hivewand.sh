#!/usr/bin/env bash
# hivewand on a scratch settings store: values, a dump read back elsewhere, a hive file.
set -euo pipefail
wand="$QUARTET_BIN/hivewand"
show() {
    # Shown as a user would type it: arguments the shell would change go in single quotes.
    local line="\$ hivewand" arg
    for arg in "$@"; do
        case "$arg" in
        *[\\\ \"%\&\']*) line+=" '${arg//\'/\'\\\'\'}'" ;;
        *) line+=" $arg" ;;
        esac
    done
    echo "$line"
    "$wand" "$@" 2>&1 || echo "exit code $?"
}
show set 'local\Software\Demo' Count 12
show set 'local\Software\Demo' Greeting '"hello, ""world"""'
show set 'local\Software\Demo\Sub' Path '%"%HOME%\bin"'
show set 'local\Software\Demo\Sub' Blob '&x00ff10'
show get 'local\Software\Demo' Count
show get 'local\Software\Demo' Missing
show get key 'local\Software\Demo'
"$wand" get key 'local\Software\Demo' "$DEMO_DIR/demo.txt"
show set key 'cu\Software\Copy' "$DEMO_DIR/demo.txt"
show get key 'current_user\Software\Copy'
show save key 'local\Software\Demo' "$DEMO_DIR/demo.hiv"
if command -v hivexregedit >/dev/null; then
    echo "\$ hivexregedit --export demo.hiv '\\'"
    hivexregedit --export "$DEMO_DIR/demo.hiv" '\'
fi
show set 'Software\Loaded' Before 1
show load key 'Software\Loaded' "$DEMO_DIR/demo.hiv"
show get key 'Software\Loaded'
show delete key 'Software\Loaded'
show delete key 'Software\Loaded\Sub'
show delete key 'Software\Loaded'
