#!/usr/bin/env bash
# Builds the Debian package of a build tree, installs it, runs each tool's --version from where
# it was installed, and removes it again. Needs root (dpkg); says so and passes otherwise.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing a package needs root"
    exit 0
fi
# One check at a time on a machine: several build trees may run their tests at once.
exec 9>/tmp/quartet-package-check.lock
flock 9
if dpkg-query -W -f='${Status}' quartet 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIPPED: a quartet package is installed on this machine already; not touching it"
    exit 0
fi
work=$(mktemp -d)
trap 'dpkg_waiting -r quartet >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# dpkg does not wait for its lock, and an apt run elsewhere may hold it for a while.
dpkg_waiting() {
    local tries=0
    until dpkg "$@" 2>"$work/dpkg.err"; do
        if ! grep -q 'lock' "$work/dpkg.err" || [ $((tries += 1)) -gt 120 ]; then
            cat "$work/dpkg.err" >&2
            return 1
        fi
        sleep 1
    done
}
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null)
deb=$(ls "$work"/quartet_*.deb)
dpkg_waiting -i "$deb" >/dev/null
for tool in tabrex chartle pagepull hivewand; do
    "/usr/bin/$tool" --version >/dev/null
    test -f "/usr/share/man/man1/$tool.1"
    test -f "/usr/share/bash-completion/completions/$tool"
done
dpkg_waiting -r quartet >/dev/null
for tool in tabrex chartle pagepull hivewand; do
    if [ -e "/usr/bin/$tool" ]; then
        echo "/usr/bin/$tool is still there after dpkg -r" >&2
        exit 1
    fi
done
echo "package $(basename "$deb") installs, runs and removes cleanly"
