#!/usr/bin/env bash
# Line and branch coverage of the library (src/) over the whole test suite and
# the fuzz corpora, with clang's source-based coverage. On demand; not part of CI.
#   bash scripts/coverage.sh            report in build/coverage/report.txt
#   bash scripts/coverage.sh --html     and an HTML view in build/coverage/html/
# Needs clang, llvm-profdata and llvm-cov (Debian: clang, llvm).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/coverage
jobs=$(nproc 2>/dev/null || echo 2)
# The seams go into every copy of the core here, so that the core the fault
# tests link and the one the others link are the same code (one profile each).
flags="-fprofile-instr-generate -fcoverage-mapping -DQUORVANE_TEST_SEAMS"

cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DQUORVANE_FUZZ=OFF -DQUORVANE_SANITIZE=OFF -DQUORVANE_WERROR=ON >/dev/null
cmake --build "$out" -j "$jobs"

rm -rf "$out/profiles"
mkdir -p "$out/profiles"
# Some tests run a step as an unprivileged user: it must be able to write its profile too.
chmod 1777 "$out/profiles"
export LLVM_PROFILE_FILE="$out/profiles/%p-%m.profraw"
# The whole suite; its corpus.* tests replay the committed fuzz corpora.
ctest --test-dir "$out" -j "$jobs" --output-on-failure

llvm-profdata merge -sparse "$out"/profiles/*.profraw -o "$out/coverage.profdata"
objects=()
for bin in "$out"/bin/*; do
  [ -x "$bin" ] && [ -f "$bin" ] || continue
  if [ "${#objects[@]}" -eq 0 ]; then objects+=("$bin"); else objects+=(-object "$bin"); fi
done
llvm-cov report "${objects[@]}" -instr-profile="$out/coverage.profdata" -show-branch-summary "$root/src" \
  | sed "s|$root/||" | tee "$out/report.txt"
if [ "${1:-}" = --html ]; then
  llvm-cov show "${objects[@]}" -instr-profile="$out/coverage.profdata" -show-branches=count \
    -format=html -output-dir="$out/html" "$root/src"
  echo "HTML: $out/html/index.html"
fi
