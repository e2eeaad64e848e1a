#!/usr/bin/env bash
# The export part of the working-day loop without the screens: the pages' own export worker started,
# given an estimate and ended once per export, PDF and Excel in turn, in the program and in the floor
# with the program's settings; prints the low points of each web process's anonymous memory:
#   bench/export_loop.sh [--exports N] [--every N] [--only program,floor,nojit] [--per-worker N]
#     [--end terminate|close] [--synthetic KB [--as-bytes]] [--churn MB] [--settle S] [--smaps DIR]
# (bench/export_loop.mjs says what each option is for).
# Needs the build (scripts/build).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/export_loop.mjs "$@"
