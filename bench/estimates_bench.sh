#!/usr/bin/env bash
# Runs bench/estimates_bench.mjs against the real program on a virtual display with a private
# session bus and keyring:  bench/estimates_bench.sh [LINES...]   (default 10 1000 5000)
# The program is build/morvex; build it first (scripts/build).
set -euo pipefail
cd "$(dirname "$0")/.."
# The helper that times a key or a click on the display, through the X server.
if pkg-config --exists x11 xdamage xtst; then
  cc -O2 -Wall -o build/bench-x-input-latency bench/x_input_latency.c $(pkg-config --cflags --libs x11 xdamage xtst)
  export X_INPUT_LATENCY="$PWD/build/bench-x-input-latency"
else
  echo "estimates_bench: no X11, XDamage or XTest development files; the figures on the display are left out" >&2
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" scripts/with-keyring node bench/estimates_bench.mjs "$@"
