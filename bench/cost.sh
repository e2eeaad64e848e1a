#!/usr/bin/env bash
# What the program costs the machine beside the floor programs, side by side in one run
# (about 12 minutes):  bench/cost.sh
# Needs the build (scripts/build, which also builds build/morvex-floor). Each start gets its own
# virtual display, fresh folders and a session bus with a keyring of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/cost.mjs "$@"
