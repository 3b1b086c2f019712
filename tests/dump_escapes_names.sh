#!/usr/bin/env bash
# Dumps a copy of a sample under a file name that is not UTF-8 (byte FF).
#   dump_escapes_names.sh DUMPER SAMPLE
set -euo pipefail
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
f="$d/name-$(printf '\377').parameter.bin"
cp "$2" "$f"
"$1" --json auto "$f"
