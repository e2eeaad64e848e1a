#!/usr/bin/env bash
# Round trips through the command harness (build/morvex-invoke, or $MORVEX_BUILD_DIR/morvex-invoke).
# Needs no display.
set -euo pipefail
cd "$(dirname "$0")"
exec node --test --test-concurrency=1 invoke.test.mjs
