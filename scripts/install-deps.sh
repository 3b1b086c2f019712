#!/usr/bin/env bash
# The Debian packages the build and the tests need, by group, on a fresh Debian 12 machine.
#   install-deps.sh [--check] [GROUP...]
#   install-deps.sh --native          the group native alone (what scripts/run.sh needs)
# With no GROUP, every group. Installs only what is missing (apt-get, after
# apt-get update), as root or with sudo; installs nothing and asks for no root
# when nothing is missing. With --check it installs nothing: when something
# is missing it names it and the command that installs it, and exits 1.
#
# The groups (a test stage names the ones it needs, see scripts/test.sh --help):
#   native     the Linux build of the library and the tools, its tests (git: the diff drivers in a real
#              repository), the man pages, python3-quorvane
#   python     the Python package's tests: pytest, mypy, numpy (optional columns), Dask (the recipe for many files)
#   clang      the sanitizer builds and the fuzzers
#   windows    the 32-bit Windows build and its tests under Wine
#   windows64  the 64-bit Windows build and its tests under 64-bit Wine
#   packages   the Debian packages, the Windows zips and the host examples (chromium: the viewer page they ship)
#   wasm       the readers as WebAssembly for the page and the JavaScript module: clang for
#              wasm32-wasi with Debian's wasi-libc, libc++ and compiler runtime for wasm32
#   browser    the HTML report in a real browser: chromium, Node.js and npm
set -euo pipefail

declare -A group
group_order=(native python clang windows windows64 packages wasm browser)
group[native]="cmake ninja-build g++ binutils googletest libbenchmark-dev nlohmann-json3-dev libcli11-dev
  libfmt-dev python3 python3-pytest python3-jsonschema help2man python3-pip jq git"
group[python]="python3 python3-pytest python3-pip python3-venv python3-mypy python3-dask
  python3-distributed python3-numpy"
group[clang]="clang libclang-rt-14-dev"
group[windows]="g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386"
group[windows64]="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64"
# Microsoft-format import libraries and their linker, the MSVC-style host and
# the .pdb files (clang, lld, llvm); the .debs (dpkg-shlibdeps, file, lintian);
# the man page and the completion as users get them; the pkg-config host; the
# viewer page the packages ship, opened in chromium.
group[packages]="clang lld llvm dpkg-dev file lintian man-db bash-completion make pkg-config chromium"
group[wasm]="clang lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32"
group[browser]="chromium"
command -v node >/dev/null && command -v npm >/dev/null || group[browser]+=" nodejs npm"

check=no
wanted=()
for arg in "$@"; do
  case $arg in
    --check) check=yes ;;
    --native) wanted+=(native) ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *)
      [ -n "${group[$arg]:-}" ] || { echo "install-deps.sh: no group $arg (groups: ${group_order[*]})" >&2; exit 2; }
      wanted+=("$arg") ;;
  esac
done
[ "${#wanted[@]}" -gt 0 ] || wanted=("${group_order[@]}")

have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
need=()
i386=no
for g in "${wanted[@]}"; do
  for p in ${group[$g]}; do
    case $p in *:i386) i386=yes ;; esac
    case " ${need[*]} " in *" $p "*) continue ;; esac
    have "$p" || need+=("$p")
  done
done
add_i386=no
if [ "$i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then add_i386=yes; fi

if [ "$check" = yes ]; then
  [ "${#need[@]}" -eq 0 ] && [ "$add_i386" = no ] && exit 0
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root="sudo "
  [ "${#need[@]}" -eq 0 ] || echo "missing Debian packages: ${need[*]}" >&2
  [ "$add_i386" = no ] || echo "and the i386 architecture (dpkg --add-architecture i386)" >&2
  echo "install them with: ${as_root}bash scripts/install-deps.sh ${wanted[*]}" >&2
  exit 1
fi
[ "${#need[@]}" -gt 0 ] || exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
[ "$add_i386" = no ] || $SUDO dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
