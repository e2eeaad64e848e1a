#!/usr/bin/env bash
# What a user's key presses and clicks keep in the program's own process, beside a bare web view
# (with the program's settings and at WebKit's defaults) and a GTK window without one (a few minutes):
#   bench/input.sh [--batches N] [--keys N] [--only program,floor′,floor,gtk]
# Needs the build (scripts/build, which also builds build/morvex-floor).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/input.mjs "$@"
