#!/usr/bin/env bash
# Runs bench/native_bench.mjs against the real program on a virtual display with a private
# session bus and keyring:  bench/native_bench.sh [CALLS] [STARTS]
# The program is build/morvex unless MORVEX_BIN names another.
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 1600x1000x24" scripts/with-keyring node bench/native_bench.mjs "$@"
