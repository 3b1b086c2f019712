#!/usr/bin/env bash
# The test command: builds everything and runs every test, in stages.
#   scripts/test.sh [--install-deps] [-j N] [STAGE...]
#   scripts/test.sh --help            the stages, one line each
# With no STAGE it runs them all; named stages run in the order of the list
# below. Each stage builds what it needs (the builds are incremental), so
# any stage runs on its own. It stops at the first stage that fails, and ends
# with the line
#   tests: N passed, N failed, N skipped
# exiting non-zero when a build or a test failed. -j N (or the environment's
# CMAKE_BUILD_PARALLEL_LEVEL) bounds the builds and ctest; the default is one
# job per core.
#
# It leaves the machine as it found it: it writes only below build/, with
# temporary files in a folder of its own that goes at exit, and installs
# nothing. When Debian packages that the stages need are missing, it stops
# before building and names them and the command that installs them. With
# --install-deps, or under CI=true, it installs them first
# (scripts/install-deps.sh: apt-get, as root or with sudo). Only under CI=true
# do the package tests install the .debs into the system (and remove them
# after; they leave a Quorvane package that was installed before alone).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# ---- The stages, in the order of a full run: the name, the groups of
# scripts/install-deps.sh it needs (comma-separated), what it does. To add a
# stage, add its line here and write its function stage_NAME below: it builds
# what it needs (build PRESET) and counts its results (run_ctest PRESET, or
# add_counts PASSED FAILED SKIPPED); a failing command fails the stage.
read -r -d '' stage_table <<'EOF' || true
linux      native,python,wasm              the Linux build (g++): library, tools, tests, benchmarks; ctest
python     native,python,wasm              the Python package's tests, against the Linux build
asan       native,clang,wasm               clang, AddressSanitizer and UBSan: the tests, the fuzz corpora, each fuzz target 60 s
tsan       native,clang                    clang, ThreadSanitizer: the readers called from 16 threads at once
windows    native,windows,wasm             the 32-bit DLL cross-built with MinGW-w64, its tests under Wine
samples    native,windows,wasm             the sample files read by the native and the 32-bit Windows build, byte for byte
windows64  native,windows64,wasm           the 64-bit DLL cross-built with MinGW-w64, the same tests under 64-bit Wine
packages   native,python,windows,windows64,packages,wasm  host examples, Debian packages (lintian, symbols, man page, completion, viewer page), SDK zips
wasm       native,wasm,browser             the readers as WebAssembly (wasm preset) against the native library under node, byte for byte; npm pack
browser    native,wasm,browser             the viewer page in headless chromium (puppeteer-core)
EOF

stage_names=() stage_groups=() stage_about=()
while read -r name groups about; do
  stage_names+=("$name") stage_groups+=("$groups") stage_about+=("$about")
done <<<"$stage_table"

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  echo
  echo "Stages:"
  local i
  for i in "${!stage_names[@]}"; do printf '  %-10s %s\n' "${stage_names[i]}" "${stage_about[i]}"; done
}

install_deps=no
[ "${CI:-}" = true ] && install_deps=yes
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
wanted=" "
while [ $# -gt 0 ]; do
  case $1 in
    --install-deps) install_deps=yes ;;
    -j) jobs=${2:?-j needs a number}; shift ;;
    -j*) jobs=${1#-j} ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "test.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
      case " ${stage_names[*]} " in
        *" $1 "*) wanted+="$1 " ;;
        *) echo "test.sh: no stage $1 (stages: ${stage_names[*]})" >&2; exit 2 ;;
      esac ;;
  esac
  shift
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: -j wants a number, not $jobs" >&2; exit 2; }
run=() groups=()
for i in "${!stage_names[@]}"; do
  if [ "$wanted" = " " ] || [[ $wanted == *" ${stage_names[i]} "* ]]; then
    run+=("${stage_names[i]}")
    IFS=, read -r -a g <<<"${stage_groups[i]}"
    groups+=("${g[@]}")
  fi
done
mapfile -t groups < <(printf '%s\n' "${groups[@]}" | awk '!seen[$0]++')

# ---- What the stages need, before anything is built.
if [ "$install_deps" = yes ]; then
  bash scripts/install-deps.sh "${groups[@]}"
elif ! bash scripts/install-deps.sh --check "${groups[@]}"; then
  echo "or let the tests install them: bash scripts/test.sh --install-deps${wanted% }" >&2
  exit 1
fi

# ---- Nothing outside build/: temporary files in a folder of this run's own,
# caches of npm and pip nowhere, no byte code beside the sources, no desktop
# entries or downloads from Wine.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/qtests.XXXXXX")
# Open to all, as /tmp is: some tests hand their files to an unprivileged user.
chmod 1777 "$run_tmp"
cleanup() { rm -rf "$run_tmp"; }
trap cleanup EXIT
export TMPDIR=$run_tmp
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
export PYTHONDONTWRITEBYTECODE=1 PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1
export npm_config_cache=$root/build/npm-cache npm_config_update_notifier=false
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
mkdir -p build

# ---- Helpers for the stages (each stage runs in a subshell of its own).
counts_file=$run_tmp/counts
built_file=$run_tmp/built
touch "$counts_file" "$built_file"

add_counts() { echo "$1 $2 $3" >>"$counts_file"; }

# build PRESET: configures and builds a preset, once per run.
build() {
  grep -qx "$1" "$built_file" && return 0
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  echo "$1" >>"$built_file"
}

# wine_crashed PRESET LOG: true for a Wine preset where every test that failed
# ended by a segmentation fault of the wine process.
wine_crashed() {
  case "$1" in windows|windows64) ;; *) return 1 ;; esac
  local failed segfaults
  failed=$(sed -n '/The following tests FAILED:/,$p' "$2" | grep -cE '^[[:space:]]+[0-9]+ - ' || true)
  segfaults=$(sed -n '/The following tests FAILED:/,$p' "$2" | grep -cE '^[[:space:]]+[0-9]+ - .*\(SEGFAULT\)$' || true)
  [ "$failed" -gt 0 ] && [ "$failed" -eq "$segfaults" ]
}

# run_ctest PRESET: runs a test preset and counts its tests.
run_ctest() {
  local log=$run_tmp/ctest-$1.log rc=0 total bad notrun
  ctest --preset "$1" -j "$jobs" 2>&1 | tee "$log" || rc=$?
  total=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/p' "$log" | tail -n 1)
  bad=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/p' "$log" | tail -n 1)
  # On a loaded machine Wine now and then fails to start a program at all
  # ("ShellExecuteEx failed"), before any test code runs, or its own Unix
  # process dies of a segmentation fault (a crash of the Windows program is
  # exit code 5 after a backtrace, never a signal): the failed tests run once
  # more, and count as they end then.
  if [ "$rc" -ne 0 ] && [ -n "$bad" ] && { grep -q 'ShellExecuteEx failed' "$log" || wine_crashed "$1" "$log"; }; then
    echo "Wine could not start or finish a test program: the failed tests run once more"
    rc=0
    ctest --preset "$1" --rerun-failed 2>&1 | tee "$log.again" || rc=$?
    bad=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/p' "$log.again" | tail -n 1)
    [ -n "$bad" ] || { echo "ctest --preset $1 --rerun-failed printed no summary"; add_counts 0 1 0; return 1; }
  fi
  notrun=$(sed -n '/The following tests did not run:/,/^$/p' "$log" | grep -c '(Skipped)' || true)
  [ -n "$total" ] || { echo "ctest --preset $1 printed no summary"; add_counts 0 1 0; return 1; }
  add_counts $((total - bad - notrun)) "$bad" "$notrun"
  return "$rc"
}

# counted COMMAND...: runs a script that ends with "...: N passed, N failed, N skipped"
# and counts that line (a script that fails without it counts one failure).
counted() {
  local log=$run_tmp/counted.log rc=0 line
  "$@" 2>&1 | tee "$log" || rc=$?
  line=$(sed -nE 's/^[a-z ]+: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\1 \2 \3/p' "$log" | tail -n 1)
  read -r p f s <<<"${line:-0 1 0}"
  [ "$rc" -eq 0 ] || [ "$f" -gt 0 ] || f=1
  add_counts "$p" "$f" "$s"
  [ "$f" -eq 0 ]
}

# with_wine PREFIX: a fresh Wine prefix for this stage, its server started and
# the prefix booted with their output sent elsewhere (helpers that inherit a
# test's output pipe would keep ctest waiting); stopped and removed at the
# stage's end. (Wine's server keeps its socket in $TMPDIR, this run's folder.)
with_wine() {
  export WINEPREFIX=$1
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  trap stop_wine EXIT
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >/dev/null 2>&1
}
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}

# ---- The stages.
stage_linux() {
  build linux
  run_ctest linux
}

stage_python() {
  build linux
  counted bash scripts/test-python.sh
}

stage_asan() {
  build asan
  run_ctest asan
}

stage_tsan() {
  build tsan
  run_ctest tsan
}

stage_windows() {
  build windows
  with_wine "$root/build/windows/wineprefix"
  run_ctest windows
}

stage_samples() {
  build linux
  build windows
  with_wine "$root/build/windows/wineprefix"
  local samples=(samples/*.bin)
  build/linux/bin/quorvane_host_c "${samples[@]}" >build/samples-native.txt
  wine build/windows/bin/quorvane_host_c.exe "${samples[@]}" </dev/null >build/samples-windows.txt 2>/dev/null
  if ! cmp -s build/samples-native.txt build/samples-windows.txt; then
    diff build/samples-native.txt build/samples-windows.txt | head -40
    echo "the Windows build reads the samples differently"
    add_counts 0 1 0
    return 1
  fi
  echo "${#samples[@]} sample files, $(wc -l <build/samples-native.txt) lines of output, identical"
  add_counts 1 0 0
}

stage_windows64() {
  build windows64
  with_wine "$root/build/windows64/wineprefix"
  run_ctest windows64
}

stage_packages() {
  build linux
  build windows
  build windows64
  # The 64-bit prefix runs the 32-bit hosts too.
  with_wine "$root/build/windows64/wineprefix"
  counted bash examples/run.sh
}

stage_wasm() {
  build linux
  build wasm
  counted bash scripts/test-wasm.sh build/linux build/wasm
}

stage_browser() {
  build linux
  counted bash scripts/browser-test.sh build/linux
}

# ---- The run.
passed=0 failed=0 skipped=0
summary=()
status=0
for name in "${run[@]}"; do
  for i in "${!stage_names[@]}"; do [ "${stage_names[i]}" = "$name" ] && about=${stage_about[i]}; done
  printf '\n=== %s: %s\n' "$name" "$about"
  : >"$counts_file"
  start=$SECONDS
  set +e
  ( set -e; "stage_$name" )
  rc=$?
  set -e
  p=0 f=0 s=0
  while read -r a b c; do p=$((p + a)) f=$((f + b)) s=$((s + c)); done <"$counts_file"
  [ "$rc" -eq 0 ] || [ "$f" -gt 0 ] || f=1  # a build or a step that failed outside any count
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  summary+=("$(printf '%-10s %5d s  %5d passed, %d failed, %d skipped' "$name" $((SECONDS - start)) "$p" "$f" "$s")")
  if [ "$f" -gt 0 ]; then
    status=1
    break
  fi
done

echo
printf '%s\n' "${summary[@]}"
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit "$status"
