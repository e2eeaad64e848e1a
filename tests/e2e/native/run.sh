#!/usr/bin/env bash
# The flows through the real program. Needs a display, a session bus with a keyring
# (scripts/test provides both) and WebKitWebDriver.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVEX_TEST_DIALOG_PATH="$work/export.csv"
exec node --test --test-concurrency=1 *.test.mjs
