#!/usr/bin/env bash
# Builds and runs every test twice: in the release build, then in the sanitizer build
# (which also replays the fuzz corpora).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
for kind in release sanitize; do
    echo "== $kind build"
    scripts/build.sh "$kind"
    echo "== $kind tests"
    ctest --test-dir "build/$kind" -j"$jobs" --output-on-failure --timeout 600
done
