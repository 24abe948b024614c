#!/usr/bin/env bash
# Configures (once) and builds one of the two build trees:
#   release   build/release, g++ with optimisation
#   sanitize  build/sanitize, clang with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz targets
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
dir=build/$kind
case "$kind" in
release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
sanitize) args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUARTET_SANITIZE=ON) ;;
*) echo "usage: $0 release|sanitize" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
# Progress lines are dropped; with pipefail a failed build still fails the script.
cmake --build "$dir" -- -j"${JOBS:-$(nproc)}" | { grep -v '^\[' || true; }
