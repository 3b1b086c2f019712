#!/usr/bin/env bash
# The bundled samples are exactly what the sample maker writes.
#   samples_written_again.sh MAKE_SAMPLES SAMPLES_FOLDER
set -euo pipefail
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
"$1" "$d"
diff -r "$d" "$2"
