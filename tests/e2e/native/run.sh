#!/usr/bin/env bash
# The flows through the real program. Needs a display and WebKitWebDriver; each test file runs
# in a session bus with a keyring of its own, so no file meets a token another one left.
set -uo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVEX_TEST_DIALOG_PATH="$work/export.csv"
status=0
for file in *.test.mjs; do
  ../../../scripts/with-keyring node --test "$file" || status=1
done
exit "$status"
