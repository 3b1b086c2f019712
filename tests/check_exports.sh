#!/usr/bin/env bash
# Checks what a built library exports (and, for the DLL, imports):
#   check_exports.sh dll OBJDUMP Quorvane.dll
#   check_exports.sh so  NM      libquorvane.so
# Fails on a missing, extra or decorated name, a wrong ordinal, or an import
# of anything but Windows system DLLs.
set -euo pipefail
kind=$1 tool=$2 lib=$3
want=$'FreeLadderData\nGetLadderAddressData\nGetLadderCommentData\nGetLadderData'
fail=0

if [ "$kind" = dll ]; then
  dump=$("$tool" -p "$lib")
  # Rows of the export table: "[   0] +base[   1] 1600 Export RVA" then the names.
  ordinals=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
             sed -nE 's/^\s*\[\s*([0-9]+)\]\s+(\S+)$/\1 \2/p')
  names=$(printf '%s\n' "$ordinals" | awk '{print $2}' | sort)
  if [ "$names" != "$want" ]; then
    echo "exports are not exactly the four names:"; printf '%s\n' "$names"; fail=1
  fi
  # The name table index plus the ordinal base (1) is the ordinal: alphabetical order.
  expect_ord=$'0 FreeLadderData\n1 GetLadderAddressData\n2 GetLadderCommentData\n3 GetLadderData'
  if [ "$ordinals" != "$expect_ord" ]; then
    echo "ordinals are not 1 to 4 in alphabetical order:"; printf '%s\n' "$ordinals"; fail=1
  fi
  # Every export, named or by ordinal alone, has a row in the address table.
  addresses=$(printf '%s\n' "$dump" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' | grep -c 'Export RVA' || true)
  [ "$addresses" = 4 ] || { echo "the export address table has $addresses entries, not 4"; fail=1; }
  base=$(printf '%s\n' "$dump" | sed -nE 's/^Ordinal Base\s+([0-9]+)/\1/p')
  [ "$base" = 1 ] || { echo "ordinal base is '$base', not 1"; fail=1; }
  imports=$(printf '%s\n' "$dump" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p' | tr 'A-Z' 'a-z' | sort -u)
  while read -r dll; do
    [ -z "$dll" ] && continue
    case "$dll" in
      kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll|api-ms-win-*) ;;
      *) echo "imports a non-system DLL: $dll"; fail=1 ;;
    esac
  done <<< "$imports"
  printf 'imports: %s\n' "$(echo $imports)"
  # The version resource a host's file properties show.
  windres=${tool%objdump}windres
  if command -v "$windres" >/dev/null; then
    version=$("$windres" -i "$lib" -O rc 2>/dev/null || true)
    for field in FileVersion ProductVersion FileDescription; do
      printf '%s\n' "$version" | grep -q "VALUE \"$field\"" || { echo "version resource lacks $field"; fail=1; }
    done
  fi
else
  names=$("$tool" -D --defined-only "$lib" | awk '$2 ~ /^[A-Z]$/ && $2 != "A" {print $3}' | sort)
  if [ "$names" != "$want" ]; then
    echo "exports are not exactly the four names:"; printf '%s\n' "$names"; fail=1
  fi
fi

printf 'exports: %s\n' "$(echo $names)"
exit $fail
