#!/usr/bin/env bash
# hivewand's get key of 10,000 values on another machine's store, through a real sshd on loopback.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/measure.py"
