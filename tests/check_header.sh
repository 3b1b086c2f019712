#!/usr/bin/env bash
# Compiles the public header, as a host uses it, in every language version a
# host may choose and with every compiler given, warnings as errors:
#   check_header.sh INCLUDE_DIR SOURCE COMPILER...
# A compiler whose name ends in ++ takes C++98 to C++20, any other C89 to C17.
# Each version also proves that a wrong layout stops the compile, where the
# language has static_assert and where the header falls back without it.
set -uo pipefail
include=$1 source=$2
shift 2
flags=(-Wall -Wextra -pedantic -Werror -fsyntax-only -I "$include")
fail=0 count=0
for cc in "$@"; do
  case "$cc" in
    *++*) lang=c++ stds=(c++98 c++11 c++14 c++17 c++20) ;;
    *) lang=c stds=(c89 c99 c11 c17) ;;
  esac
  for std in "${stds[@]}"; do
    count=$((count + 1))
    if ! out=$("$cc" -x "$lang" -std="$std" "${flags[@]}" "$source" 2>&1); then
      printf '%s -std=%s: the header does not compile cleanly\n%s\n' "$cc" "$std" "$out"; fail=1
    fi
    if "$cc" -x "$lang" -std="$std" "${flags[@]}" -DQUORVANE_WRONG_LAYOUT "$source" >/dev/null 2>&1; then
      printf '%s -std=%s: a wrong layout check does not stop the compile\n' "$cc" "$std"; fail=1
    fi
  done
done
echo "$count compiler and language versions checked"
exit $fail
