#!/usr/bin/env bash
# Instructions each reader executes on fixed inputs, counted by callgrind:
# unlike timings they do not change from run to run or with the machine's load.
#
#   scripts/instructions.sh [BUILD_DIR] [--annotate]
#
# BUILD_DIR defaults to build/linux (built with the linux preset). The inputs
# are the benchmark table's, 8 times smaller (8 MiB), plus the 512-byte and
# 16 KiB files; only the one reader call is counted (file step: open, read,
# close, the pure step, free; the second of two calls). Prints one line per input: instructions, per
# file byte, and for programs per step-index entry. --annotate also prints the
# functions with the most instructions for each input.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/linux
annotate=no
for a in "$@"; do
  case "$a" in
    --annotate) annotate=yes ;;
    *) build=$a ;;
  esac
done
driver=$build/bin/quorvane_instructions
[ -x "$driver" ] || { echo "no $driver: build the linux preset first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$driver" write "$work" > "$work/list"

printf '%-28s %10s %14s %9s %9s\n' input bytes instructions "per byte" "per entry"
while read -r kind path size; do
  name=$(basename "$path" .bin)
  out=$work/$name.callgrind
  length=$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='*MeasuredCall*' "$driver" read "$kind" "$path" 2>/dev/null)
  ir=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out")
  [ -n "$ir" ] || ir=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out")
  perEntry=""
  if [ "$kind" = program ]; then
    entries=$(( (length - (size - 68)) / 8 ))
    perEntry=$(awk -v i="$ir" -v n="$entries" 'BEGIN { printf "%.1f", i / n }')
  fi
  printf '%-28s %10s %14s %9s %9s\n' "$name" "$size" "$ir" "$(awk -v i="$ir" -v n="$size" 'BEGIN { printf "%.2f", i / n }')" "$perEntry"
  if [ "$annotate" = yes ]; then
    callgrind_annotate --inclusive=no "$out" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n '3,14p'
  fi
done < "$work/list"
