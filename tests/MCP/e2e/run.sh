#!/usr/bin/env bash
# Installs the pinned MCP SDK client from the lock file into WORK (once per lock file), then runs
# the end-to-end test against mcp-test-server.
#   run.sh WORK MCP_TEST_SERVER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
server="$2"

mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --prefer-offline)
fi
cp "$here/e2e.test.mjs" "$work/"
cd "$work"
MCP_TEST_SERVER="$server" node --test e2e.test.mjs
