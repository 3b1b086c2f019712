#!/usr/bin/env bash
# The main job: builds the Linux library and the dumper, then shows what the
# library reads from each bundled sample file.
#   scripts/run.sh [--install-deps] [--json]
# It needs the Debian packages of the native build (scripts/install-deps.sh
# native). When some are missing it stops and names them; with --install-deps
# (or under CI=true) it installs them first, with apt-get (as root or with sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
install_deps=no
[ "${CI:-}" = true ] && install_deps=yes
if [ "${1:-}" = --install-deps ]; then install_deps=yes; shift; fi
if [ "$install_deps" = yes ]; then
  bash scripts/install-deps.sh native
elif ! bash scripts/install-deps.sh --check native; then
  echo "or let this script install them: bash scripts/run.sh --install-deps" >&2
  exit 1
fi
cmake --preset linux >/dev/null
cmake --build --preset linux --target quorvane quorvane-dump >/dev/null
status=0
build/linux/bin/quorvane-dump "$@" auto samples/*.bin || status=$?
# The unclosed sample is refused on purpose; anything else refused is a fault.
[ "$status" -le 1 ] || exit "$status"
