#!/usr/bin/env bash
# The markup of the program's screens drawn and cleared over and over in the bare web view with the
# program's settings (floor′) and in the program, with each web process's low points (a few minutes):
#   bench/renders.sh [--stretches N] [--rounds N] [--only floor,program]
# Needs the build (scripts/build, which also builds build/morvex-floor).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/renders.mjs "$@"
