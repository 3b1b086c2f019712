#!/usr/bin/env bash
# Builds everything and runs every test, on a fresh Debian 12 machine too:
#   1. installs what is missing (compilers, Wine, test libraries)
#   2. the Linux build with g++ (library, tools, tests, benchmarks), and the Python package's tests on it
#   3. the clang build with AddressSanitizer and UndefinedBehaviorSanitizer: the committed fuzz
#      corpora replayed, and every fuzz target run for 60 s from its corpus
#   3b. the clang build with ThreadSanitizer: the readers called from 16 threads at once
#   4. the 32-bit Windows DLL cross-built with MinGW-w64, its tests run under Wine
#   5. the sample files read by the native and the Windows build, compared byte for byte
#   6. the 64-bit Windows DLL, the same tests under 64-bit Wine
#   7. the host examples, built from the installed trees, the .deb and the SDK zips
#   8. the HTML report checked in headless chromium (scripts/browser-test.sh)
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

# Runs one ctest preset and adds its counts to the totals.
passed=0 failed=0 skipped=0
run_ctest() {
  local log rc=0 total bad notrun
  log=$(mktemp)
  ctest --preset "$1" -j "$jobs" 2>&1 | tee "$log" || rc=$?
  total=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/p' "$log" | tail -n 1)
  bad=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/p' "$log" | tail -n 1)
  notrun=$(sed -n '/The following tests did not run:/,/^$/p' "$log" | grep -c '(Skipped)' || true)
  rm -f "$log"
  [ -n "$total" ] || { echo "ctest --preset $1 printed no summary"; exit 1; }
  passed=$((passed + total - bad - notrun)) failed=$((failed + bad)) skipped=$((skipped + notrun))
  [ "$rc" -eq 0 ] || { echo "tests: $passed passed, $failed failed, $skipped skipped"; exit "$rc"; }
}

step "Linux build (g++)"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"
run_ctest linux

step "Python package, against the Linux build"
py_counts=$(mktemp)
py_rc=0
bash scripts/test-python.sh --counts "$py_counts" || py_rc=$?
read -r py_p py_f py_s < "$py_counts" || { py_p=0 py_f=1 py_s=0; }
rm -f "$py_counts"
passed=$((passed + py_p)) failed=$((failed + py_f)) skipped=$((skipped + py_s))
[ "$py_rc" -eq 0 ] || { echo "tests: $passed passed, $failed failed, $skipped skipped"; exit "$py_rc"; }

step "Sanitizer build (clang, ASan + UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
run_ctest asan

step "ThreadSanitizer build (clang): the three readers from 16 threads"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
run_ctest tsan

step "Windows DLL (MinGW-w64 i686), tests under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
export WINEDEBUG=-all
stop_wine() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
# A fresh prefix in place of the one before. Start Wine's server and boot the
# prefix with their output sent elsewhere: helpers that inherit a test's
# output pipe would keep ctest waiting.
start_wine() {
  stop_wine
  export WINEPREFIX=$1
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >/dev/null 2>&1
}
start_wine "$root/build/windows/wineprefix"
run_ctest windows

step "Native and Windows builds read the samples alike"
samples=(samples/*.bin)
build/linux/bin/quorvane_host_c "${samples[@]}" > build/samples-native.txt
wine build/windows/bin/quorvane_host_c.exe "${samples[@]}" </dev/null > build/samples-windows.txt 2>/dev/null
if ! cmp -s build/samples-native.txt build/samples-windows.txt; then
  diff build/samples-native.txt build/samples-windows.txt | head -40
  echo "the Windows build reads the samples differently"
  echo "tests: $passed passed, $((failed + 1)) failed, $skipped skipped"
  exit 1
fi
echo "${#samples[@]} sample files, $(wc -l < build/samples-native.txt) lines of output, identical"
passed=$((passed + 1))

step "64-bit Windows DLL (MinGW-w64 x86_64), the same tests under 64-bit Wine"
cmake --preset windows64 >/dev/null
cmake --build --preset windows64 -j "$jobs"
start_wine "$root/build/windows64/wineprefix"
run_ctest windows64

step "Host examples against the installed tree, the .deb and the Windows SDK zips"
# Runs in the 64-bit prefix, which runs the 32-bit hosts too.
log=$(mktemp)
bash examples/run.sh | tee "$log" || true
counts=$(sed -nE 's/^examples: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\1 \2 \3/p' "$log")
rm -f "$log"
[ -n "$counts" ] || counts="0 1 0"
read -r ex_passed ex_failed ex_skipped <<<"$counts"
passed=$((passed + ex_passed)) failed=$((failed + ex_failed)) skipped=$((skipped + ex_skipped))
[ "$ex_failed" -eq 0 ] || { echo "tests: $passed passed, $failed failed, $skipped skipped"; exit 1; }

step "HTML report in a real browser (chromium, puppeteer-core)"
browser_log=$(mktemp)
browser_rc=0
bash scripts/browser-test.sh build/linux 2>&1 | tee "$browser_log" || browser_rc=$?
browser_counts=$(sed -nE 's/^browser tests: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\1 \2 \3/p' "$browser_log" | tail -n 1)
rm -f "$browser_log"
read -r b_pass b_fail b_skip <<< "${browser_counts:-0 1 0}"
passed=$((passed + b_pass)) failed=$((failed + b_fail)) skipped=$((skipped + b_skip))
if [ "$browser_rc" -ne 0 ] || [ "$b_fail" -ne 0 ]; then
  echo "tests: $passed passed, $failed failed, $skipped skipped"
  exit 1
fi

echo
echo "tests: $passed passed, $failed failed, $skipped skipped"
