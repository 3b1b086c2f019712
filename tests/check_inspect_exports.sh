#!/usr/bin/env bash
# The inspection library exports exactly the functions its header declares,
# and its link lists (the version script and the .def) name the same:
#   check_inspect_exports.sh HEADER MAP DEF so  NM      libquorvane-inspect.so
#   check_inspect_exports.sh HEADER MAP DEF dll OBJDUMP QuorvaneInspect.dll
set -euo pipefail
header=$1 map=$2 def=$3 kind=$4 tool=$5 lib=$6
fail=0
want=$(grep -oE '\bQv[A-Z][A-Za-z]*\(' "$header" | tr -d '(' | sort -u)
inMap=$(grep -oE '^\s+Qv[A-Za-z]+;' "$map" | tr -d ' ;' | sort -u)
inDef=$(grep -oE '^\s+Qv[A-Za-z]+' "$def" | tr -d ' ' | sort -u)
[ "$inMap" = "$want" ] || { echo "the version script does not list the header's functions:"; diff <(echo "$want") <(echo "$inMap"); fail=1; }
[ "$inDef" = "$want" ] || { echo "the .def does not list the header's functions:"; diff <(echo "$want") <(echo "$inDef"); fail=1; }
if [ "$kind" = dll ]; then
  names=$("$tool" -p "$lib" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -nE 's/^\s*\[\s*[0-9]+\]\s+(\S+)$/\1/p' | sort)
  imports=$("$tool" -p "$lib" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p' | tr 'A-Z' 'a-z' | sort -u)
  for dll in $imports; do
    case "$dll" in
      kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll|api-ms-win-*) ;;
      *) echo "imports a non-system DLL: $dll"; fail=1 ;;
    esac
  done
else
  names=$("$tool" -D --defined-only "$lib" | awk '$2 ~ /^[A-Z]$/ && $2 != "A" {print $3}' | sort)
fi
[ "$names" = "$want" ] || { echo "the library does not export exactly the header's functions:"; diff <(echo "$want") <(echo "$names"); fail=1; }
echo "$(echo "$want" | wc -l) functions exported"
exit $fail
