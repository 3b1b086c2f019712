#!/usr/bin/env bash
# The HTML report checked in a real browser: installs the test driver
# (puppeteer-core, from tests/browser/package-lock.json; it uses the installed
# chromium and downloads none), then runs tests/browser against the dumper of
# the Linux build. Ends with the line "browser tests: N passed, N failed, N skipped".
#   scripts/browser-test.sh [BUILD_DIR]      (default build/linux)
# Writes below build/ only: the tests run from a copy in build/browser with
# their node_modules there, npm's cache is build/npm-cache, and the browser's
# home (its profile, font cache) is a temporary folder removed at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
export PUPPETEER_SKIP_DOWNLOAD=1
export npm_config_cache=${npm_config_cache:-$PWD/build/npm-cache} npm_config_update_notifier=false
bash scripts/browser-setup.sh
# A short name: the tests show file names in a narrow window.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/b.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
log=$tmp/log
mkdir "$tmp/home"
rc=0
HOME=$tmp/home TMPDIR=$tmp QUORVANE_DUMP="$build/bin/quorvane-dump" QUORVANE_SAMPLES=samples \
  node --test --test-reporter=tap build/browser/ 2>&1 | tee "$log" || rc=$?
count() { sed -nE "s/^# $1 ([0-9]+)$/\1/p" "$log" | tail -n 1; }
pass=$(count pass) fail=$(( $(count fail) + $(count cancelled) )) skip=$(( $(count skipped) + $(count todo) ))
if [ -z "$pass" ]; then pass=0 fail=$((${fail:-0} + 1)) skip=${skip:-0}; fi
[ "$rc" -eq 0 ] || [ "${fail:-0}" -gt 0 ] || fail=1
echo "browser tests: $pass passed, ${fail:-0} failed, ${skip:-0} skipped"
[ "${fail:-0}" -eq 0 ]
