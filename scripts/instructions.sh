#!/usr/bin/env bash
# Instructions each reader executes on fixed inputs, counted by callgrind:
# unlike timings they do not change from run to run or with the machine's load.
#
#   scripts/instructions.sh [BUILD_DIR] [--sizes=LIST] [--library=PATH] [--baseline=PATH] [--annotate] [--branches]
#
# BUILD_DIR defaults to build/linux (built with the linux preset). The inputs
# are one file of every shape of the benchmark table at each size (by default
# 512,16K,1M,8M); only the one reader call is counted, through the exports of
# the build's libquorvane.so.1 or of --library (open, read, close, the pure
# step, free; the second of two calls; user-space instructions only: the
# system's copy and page faults are not counted). Prints one line per input:
# instructions, per file byte, and for programs per step-index entry; with
# --baseline the same count for that library and the ratio. --annotate also
# prints the functions with the most instructions for each input; --branches
# adds callgrind's branch simulation (mispredicted conditional and indirect
# branches of its model predictor, not the processor's).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/linux
annotate=no
branches=no
sizes=512,16K,1M,8M
library=""
baseline=""
for a in "$@"; do
  case "$a" in
    --annotate) annotate=yes ;;
    --branches) branches=yes ;;
    --sizes=*) sizes=${a#--sizes=} ;;
    --library=*) library=$(realpath "${a#--library=}") ;;
    --baseline=*) baseline=$(realpath "${a#--baseline=}") ;;
    *) build=$a ;;
  esac
done
driver=$build/bin/quorvane_instructions
[ -x "$driver" ] || { echo "no $driver: build the linux preset first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
[ -n "$library" ] || library=$(realpath "$build/bin/libquorvane.so.1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$driver" write "$work" "$sizes" > "$work/list"

# count LIBRARY KIND PATH NAME: prints the instructions, the mispredictions
# (with --branches; else 0) and the result's length.
count() {
  local out=$work/$4.$(basename "$1").callgrind length totals
  local sim=()
  [ "$branches" = yes ] && sim=(--branch-sim=yes)
  length=$(valgrind --tool=callgrind "${sim[@]}" --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='*MeasuredCall*' "$driver" read "$2" "$3" "$1" 2>/dev/null)
  totals=$(sed -n 's/^totals: *//p' "$out")
  [ -n "$totals" ] || totals=$(sed -n 's/^summary: *//p' "$out")
  if [ "$branches" = yes ]; then
    # Ir Bc Bcm Bi Bim
    set -- $totals
    echo "$1 $(( ${3:-0} + ${5:-0} )) $length"  # callgrind leaves out trailing zeros
  else
    echo "${totals%% *} 0 $length"
  fi
}

header=$(printf '%-28s %10s %14s %9s %9s' input bytes instructions "per byte" "per entry")
[ "$branches" = yes ] && header+=$(printf ' %12s %9s' mispredicts "per entry")
[ -n "$baseline" ] && header+=$(printf ' %14s %9s' baseline "new/base")
echo "$header"
while read -r kind path size; do
  name=$(basename "$path" .bin)
  read -r ir miss length < <(count "$library" "$kind" "$path" "$name")
  entries=""
  perEntry=""
  if [ "$kind" = program ]; then
    entries=$(( (length - (size - 68)) / 8 ))
    perEntry=$(awk -v i="$ir" -v n="$entries" 'BEGIN { printf "%.1f", i / n }')
  fi
  line=$(printf '%-28s %10s %14s %9s %9s' "$name" "$size" "$ir" "$(awk -v i="$ir" -v n="$size" 'BEGIN { printf "%.2f", i / n }')" "$perEntry")
  if [ "$branches" = yes ]; then
    perMiss=""
    [ -n "$entries" ] && perMiss=$(awk -v i="$miss" -v n="$entries" 'BEGIN { printf "%.2f", i / n }')
    line+=$(printf ' %12s %9s' "$miss" "$perMiss")
  fi
  if [ -n "$baseline" ]; then
    read -r base _ _ < <(count "$baseline" "$kind" "$path" "$name.base")
    line+=$(printf ' %14s %9s' "$base" "$(awk -v i="$ir" -v b="$base" 'BEGIN { printf "%.3f", i / b }')")
  fi
  echo "$line"
  if [ "$annotate" = yes ]; then
    callgrind_annotate --inclusive=no "$work/$name.$(basename "$library").callgrind" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n '3,14p'
  fi
done < "$work/list"
