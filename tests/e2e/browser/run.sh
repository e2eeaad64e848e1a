#!/usr/bin/env bash
# Runs the page flows in Chromium against the already built pages (dist/); builds nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
e2e="$(dirname "$here")"
if [ ! -d "$e2e/node_modules/playwright-core" ]; then
  (cd "$e2e" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/flows.mjs" "$@"
