#!/usr/bin/env bash
# The main job: builds the Linux library and the dumper, then shows what the
# library reads from each bundled sample file.
#   scripts/run.sh [--json]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --native
cmake --preset linux >/dev/null
cmake --build --preset linux --target quorvane quorvane-dump >/dev/null
status=0
build/linux/bin/quorvane-dump "$@" auto samples/*.bin || status=$?
# The unclosed sample is refused on purpose; anything else refused is a fault.
[ "$status" -le 1 ] || exit "$status"
