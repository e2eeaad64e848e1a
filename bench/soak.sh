#!/usr/bin/env bash
# The working-day loop in the real program (20 minutes unless told otherwise), printing the low
# points of the private memory of the program's process and its web process per 100 cycles:
#   bench/soak.sh [--minutes N] [--every CYCLES] [--cycles N] [--only PARTS] [--screens PATHS]
#                  [--input display|driver]
# Needs the build (scripts/build). The program runs under a virtual display with a profile, a
# keyring and a stand-in service of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/soak.mjs "$@"
