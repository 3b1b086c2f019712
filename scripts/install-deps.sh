#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
#   install-deps.sh            everything: native and cross compilers, Wine, test libraries
#   install-deps.sh --native   only what the Linux build of the library and the tools needs
# Safe to run again: it installs only what is missing. Needs root (or sudo).
set -euo pipefail
native_only=no
[ "${1:-}" = --native ] && native_only=yes

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(cmake ninja-build g++ binutils googletest libbenchmark-dev nlohmann-json3-dev libcli11-dev)
# The dumper: libfmt; its tests run through Debian's Python with pytest and jsonschema.
packages+=(libfmt-dev python3 python3-pytest python3-jsonschema)
if [ "$native_only" = no ]; then
  packages+=(clang libclang-rt-14-dev g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386)
  packages+=(python3 python3-pytest python3-setuptools python3-pip python3-venv)  # the Python package's tests
  # The SDK: the 64-bit DLL and Wine, Microsoft-format import libraries and
  # their linker, the .deb (dpkg-shlibdeps, file) and the host examples' builds.
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 lld llvm dpkg-dev file make pkg-config)
  # The report's browser tests: Debian's chromium, and Node.js with npm unless a node is there already.
  packages+=(chromium)
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "$native_only" = no ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  updated=no
fi

for p in "${packages[@]}"; do
  have "$p" || need+=("$p")
done

if [ "${#need[@]}" -gt 0 ] || [ "${updated:-}" = no ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  if [ "${#need[@]}" -gt 0 ]; then
    $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
  fi
fi
