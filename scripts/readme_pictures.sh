#!/usr/bin/env bash
# Redraws the chartle pictures that README.md shows (docs/chartle/*.png, and bar.svg) from the demo's
# commands with the release build. Run it after a change to what chartle draws; the test
# e2e.test_chartle_pictures fails until the pictures match the build again.
#   scripts/readme_pictures.sh [folder]    (default docs/chartle)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QUARTET_BIN=${QUARTET_BIN:-$root/build/release/bin}
export CHARTLE_PICTURES
CHARTLE_PICTURES=$(mkdir -p "${1:-$root/docs/chartle}" && cd "${1:-$root/docs/chartle}" && pwd)
export DEMO_DIR
DEMO_DIR=$(mktemp -d)
trap 'rm -rf "$DEMO_DIR"' EXIT
[ -x "$QUARTET_BIN/chartle" ] || { echo "no chartle in $QUARTET_BIN: build first" >&2; exit 1; }
bash "$root/scripts/demo/chartle.sh" >/dev/null
ls "$CHARTLE_PICTURES"/*.png "$CHARTLE_PICTURES"/*.svg
