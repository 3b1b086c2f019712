#!/usr/bin/env bash
# The WebAssembly module against the native library: writes the cases (files
# of every kind from the reference generators, the samples and a program of
# about 30 MB) with what the Linux library gives for each, runs the node
# tests of tests/wasm over the module built by the wasm preset (the diff's
# against the Linux build's quorvane-dump diff --json), and packs the
# JavaScript module (npm pack, into build/). Ends with the line
# "wasm tests: N passed, N failed, N skipped".
#   scripts/test-wasm.sh [LINUX_BUILD] [WASM_BUILD]   (default build/linux build/wasm)
# Writes below build/ only.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build/linux}
wasm=${2:-build/wasm}
export npm_config_cache=${npm_config_cache:-$PWD/build/npm-cache} npm_config_update_notifier=false
cases=build/wasm-cases
rm -rf "$cases"
mkdir -p "$cases/files"
# A program of 6,000,000 entries (about 30 MB), as the browser tests make them.
node --input-type=module -e "
  import { writeProgram } from '$PWD/tests/browser/programs.mjs';
  writeProgram('$cases/LARGE.PRG', 6000000, 5);"
# 3,400 files of each kind and shape: 10,200 a reader.
"$linux/bin/quorvane_wasm_cases" "$cases/cases.bundle" "$cases/files" 3400 samples/*.bin "$cases/LARGE.PRG"
log=$cases/log
rc=0
QUORVANE_WASM="$wasm/bin/quorvane.wasm" QUORVANE_CASES="$cases/cases.bundle" \
  QUORVANE_DUMP="$linux/bin/quorvane-dump" QUORVANE_LARGE="$cases/LARGE.PRG" \
  node --test --test-reporter=tap tests/wasm/ 2>&1 | tee "$log" || rc=$?
count() { sed -nE "s/^# $1 ([0-9]+)$/\1/p" "$log" | tail -n 1; }
pass=$(count pass) fail=$(( $(count fail) + $(count cancelled) )) skip=$(( $(count skipped) + $(count todo) ))
if [ -z "$pass" ]; then pass=0 fail=$((${fail:-0} + 1)) skip=${skip:-0}; fi
[ "$rc" -eq 0 ] || [ "${fail:-0}" -gt 0 ] || fail=1
# The package as npm packs it: the module and its WebAssembly, nothing else.
pkg=build/js-package
rm -rf "$pkg"
mkdir -p "$pkg"
cp js/quorvane.mjs js/package.json LICENSE "$pkg/"
cp "$wasm/bin/quorvane.wasm" "$pkg/"
if (cd "$pkg" && npm pack --silent --pack-destination .. >/dev/null) && tar -tzf build/quorvane-1.0.0.tgz | sort |
    diff -u - <(printf 'package/%s\n' LICENSE package.json quorvane.mjs quorvane.wasm) >/dev/null; then
  pass=$((pass + 1))
  echo "ok - npm pack: build/quorvane-1.0.0.tgz holds the module, its WebAssembly, the licence and package.json"
else
  fail=$((fail + 1))
  echo "not ok - npm pack of build/js-package"
fi
echo "wasm tests: $pass passed, ${fail:-0} failed, ${skip:-0} skipped"
[ "${fail:-0}" -eq 0 ]
