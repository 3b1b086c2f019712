#!/usr/bin/env bash
# The browser tests' copy in build/browser: tests/browser's files, and its
# node_modules installed there by npm ci (from the lock file), so that the
# checkout itself stays as it is. Used by browser-test.sh and screenshot.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
export PUPPETEER_SKIP_DOWNLOAD=1
export npm_config_cache=${npm_config_cache:-$PWD/build/npm-cache} npm_config_update_notifier=false
mkdir -p build/browser
# The test files afresh; the installed modules stay while the lock file is the same.
find build/browser -mindepth 1 -maxdepth 1 ! -name node_modules ! -name .package-lock.json.installed -exec rm -rf {} +
tar -C tests/browser --exclude=./node_modules -cf - . | tar -C build/browser -xf -
if ! cmp -s tests/browser/package-lock.json build/browser/.package-lock.json.installed; then
  (cd build/browser && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp tests/browser/package-lock.json build/browser/.package-lock.json.installed
fi
