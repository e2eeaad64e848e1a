#!/usr/bin/env bash
# Runs bench/estimates_bench.mjs against the real program on a virtual display with a private
# session bus and keyring:  bench/estimates_bench.sh [LINES...]   (default 10 1000 5000)
# The program is build/morvex; build it first (scripts/build).
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 1600x1000x24" scripts/with-keyring node bench/estimates_bench.mjs "$@"
