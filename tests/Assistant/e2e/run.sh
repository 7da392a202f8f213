#!/usr/bin/env bash
# Installs the pinned MCP SDK client (the lock file of tests/MCP/e2e) into WORK once per lock file,
# then runs the end-to-end test against assistant-host.
#   run.sh WORK ASSISTANT_HOST
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
packages="$here/../../MCP/e2e"
work="$1"
host="$2"

mkdir -p "$work"
if ! cmp -s "$packages/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
  cp "$packages/package.json" "$packages/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --prefer-offline)
fi
cp "$here/app.test.mjs" "$work/"
cd "$work"
ASSISTANT_HOST="$host" node --test app.test.mjs
