#!/usr/bin/env bash
# The program's own process over many command calls from the pages, beside the floor′ taking as
# many messages (a few minutes):  bench/calls.sh [--batches N] [--calls N] [--pause SECONDS] [--cmd NAME]
# Needs the build (scripts/build, which also builds build/morvex-floor).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/calls.mjs "$@"
