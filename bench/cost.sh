#!/usr/bin/env bash
# What the program costs the machine beside the floor program, side by side in one run
# (about 8 minutes):  bench/cost.sh
# Needs the build (scripts/build, which also builds build/morvex-floor). Each start gets its
# own virtual display and fresh folders; the run shares one private session bus and keyring.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/with-keyring node bench/cost.mjs "$@"
