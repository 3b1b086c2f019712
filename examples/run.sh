#!/usr/bin/env bash
# Builds every host example from what a host developer gets (the installed
# tree, the .deb, the Windows SDK zips) and runs it on the bundled samples.
# Every host must print what the in-tree C host prints.
#   examples/run.sh
# Needs build/linux, build/windows and build/windows64 built. Wine runs in
# $WINEPREFIX when set (a running 64-bit prefix, which runs 32-bit programs
# too), otherwise in a prefix of its own. Ends with the line
#   examples: N passed, N failed, N skipped
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/examples
rm -rf "$work"
mkdir -p "$work"
jobs=$(nproc 2>/dev/null || echo 2)

passed=0 failed=0 skipped=0
# check NAME COMMAND...: runs one check, its output kept in a log shown on failure.
# (Not inside an if: -e would not act there. Every line of a check is a
# plain command, so that the first one that fails ends it.)
check() {
  local name=$1 log=$work/$1.log rc
  shift
  ( set -eE; trap 'echo "failed at: $BASH_COMMAND"' ERR; "$@" ) >"$log" 2>&1
  rc=$?
  if [ "$rc" -eq 0 ]; then
    echo "PASS $name"; passed=$((passed + 1))
  else
    echo "FAIL $name"; sed 's/^/    /' "$log" | tail -n 40; failed=$((failed + 1))
  fi
}
skip() { echo "SKIP $1 ($2)"; skipped=$((skipped + 1)); }

# The version as the installed header states it.
header_version() {
  local part v=()
  for part in MAJOR MINOR PATCH; do
    v+=("$(sed -nE "s/^#define QUORVANE_VERSION_$part ([0-9]+)$/\1/p" "$1")")
  done
  (IFS=.; echo "${v[*]}")
}
version=$(header_version include/Quorvane.h)
major=${version%%.*}

# What every host must print: the in-tree host over the samples, by relative name.
samples=(samples/*.bin)
build/linux/bin/quorvane_host_c "${samples[@]}" >"$work/expected.txt"

# same_output DIR COMMAND...: runs a host in DIR (which holds samples/) and
# compares its output with the in-tree host's.
same_output() {
  local dir=$1
  shift
  (cd "$dir" && "$@" "${samples[@]}") >"$work/actual.txt"
  diff "$work/expected.txt" "$work/actual.txt" | head -n 20
  cmp -s "$work/expected.txt" "$work/actual.txt"
}

# files_are DIR LIST: the files (and links) under DIR are exactly LIST.
files_are() {
  diff <(printf '%s\n' $2 | sort) <(cd "$1" && find . -mindepth 1 ! -type d | sed 's#^\./##' | sort)
}

# needs_soname BINARY: links the library by its soname.
needs_soname() {
  readelf -d "$1" >"$work/dynamic.txt"
  grep -F "(NEEDED)" "$work/dynamic.txt" | grep -F "[libquorvane.so.$major]" >/dev/null
}

# ---- Linux: the installed tree
linux=$work/linux
linux_files="bin/quorvane-dump include/Quorvane.h
  lib/libquorvane.so lib/libquorvane.so.$major lib/libquorvane.so.$version
  lib/cmake/Quorvane/QuorvaneConfig.cmake lib/cmake/Quorvane/QuorvaneConfigVersion.cmake
  lib/cmake/Quorvane/QuorvaneTargets.cmake lib/cmake/Quorvane/QuorvaneTargets-relwithdebinfo.cmake
  lib/pkgconfig/quorvane.pc share/doc/quorvane/README.md share/doc/quorvane/quorvane-dump.schema.json
  $(printf 'share/quorvane/%s ' "${samples[@]}")"

linux_install() {
  cmake --install build/linux --prefix "$linux"
  files_are "$linux" "$linux_files"
  readelf -d "$linux/lib/libquorvane.so.$version" >"$work/dynamic.txt"
  grep -F "(SONAME)" "$work/dynamic.txt" | grep -F "[libquorvane.so.$major]" >/dev/null
  [ "$(readlink "$linux/lib/libquorvane.so")" = "libquorvane.so.$major" ]
  [ "$(readlink "$linux/lib/libquorvane.so.$major")" = "libquorvane.so.$version" ]
  [ "$(header_version "$linux/include/Quorvane.h")" = "$version" ]
  [ "$(PKG_CONFIG_PATH=$linux/lib/pkgconfig pkg-config --modversion quorvane)" = "$version" ]
  "$linux/bin/quorvane-dump" --json auto "$linux/share/quorvane/samples/conveyor.parameter.bin" >"$work/dump.txt"
  grep -q '"slots":' "$work/dump.txt"
}
check linux.install linux_install

find_package_host() {
  cmake -S examples/find-package -B "$work/find-package" -G Ninja -DCMAKE_PREFIX_PATH="$1" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$work/find-package"
  needs_soname "$work/find-package/host"
  same_output "$2" "$work/find-package/host"
  LD_LIBRARY_PATH=$1/lib same_output "$2" "$work/find-package/loadlib" "libquorvane.so.$major"
}
check linux.find_package find_package_host "$linux" "$linux/share/quorvane"

pkg_config_host() {
  mkdir -p "$work/pkg-config"
  PKG_CONFIG_PATH=$1 make -C examples/pkg-config OUT="$work/pkg-config" CFLAGS="-O2 -Wall -Wextra -pedantic -Werror"
  needs_soname "$work/pkg-config/host"
  LD_LIBRARY_PATH=${2:-} same_output "$3" "$work/pkg-config/host"
}
check linux.pkg_config pkg_config_host "$linux/lib/pkgconfig" "$linux/lib" "$linux/share/quorvane"

# Built from the sources inside a host's own build: only the library is built.
subproject_host() {
  local out=$work/subproject-$1
  cmake -S examples/subdirectory -B "$out" -G Ninja -DQUORVANE_SOURCE_DIR="$root" -DCMAKE_BUILD_TYPE=Release \
    -DUSE_FETCHCONTENT="$2"
  cmake --build "$out" -j "$jobs"
  [ ! -e "$out/quorvane/bin/quorvane-dump" ]
  [ ! -e "$out/_deps/quorvane-build/bin/quorvane-dump" ]
  same_output "$root" "$out/host"
}
check linux.add_subdirectory subproject_host add_subdirectory OFF
check linux.fetchcontent subproject_host fetchcontent ON

# ---- Linux: the Debian package, installed with apt-get
deb_package() {
  rm -rf build/linux/packages
  cpack --preset linux
  deb=(build/linux/packages/quorvane_"$version"_*.deb)
  [ -f "${deb[0]}" ]
  dpkg-deb -c "${deb[0]}" | awk '{print $6}' | sed -nE 's#^\./usr/##p' | grep -v '/$' | sort >"$work/deb-files.txt"
  files_are "$linux" "$(cat "$work/deb-files.txt")"
  dpkg-deb -f "${deb[0]}" Depends | grep libc6 >/dev/null
  cp "${deb[0]}" "$work/quorvane.deb"
}
check linux.deb deb_package

deb_installed_host() {
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "$work/quorvane.deb"
  trap 'apt-get -o DPkg::Lock::Timeout=900 purge -y -q quorvane >/dev/null' EXIT
  [ -f /usr/lib/libquorvane.so.$major ]
  [ -f /usr/include/Quorvane.h ]
  /usr/bin/quorvane-dump --json auto /usr/share/quorvane/samples/conveyor.program.bin >/dev/null
  # No prefix and no library path given: the consumers find the system's files.
  rm -rf "$work/find-package" "$work/pkg-config"
  cmake -S examples/find-package -B "$work/find-package" -G Ninja
  cmake --build "$work/find-package"
  same_output /usr/share/quorvane "$work/find-package/host"
  pkg_config_host "" "" /usr/share/quorvane
}
if [ "$(id -u)" -eq 0 ] && [ -f "$work/quorvane.deb" ] && command -v apt-get >/dev/null; then
  check linux.deb_installed deb_installed_host
else
  skip linux.deb_installed "needs root, apt-get and the package"
fi

# ---- Windows: the SDKs for x86 and x64
wine_own=no
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >/dev/null 2>&1
  wine_own=yes
fi
export WINEDEBUG=-all
stop_own_wine() {
  if [ "$wine_own" = yes ]; then
    wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; rm -rf "$WINEPREFIX"
  fi
}
trap stop_own_wine EXIT

win_files() {
  echo "bin/Quorvane.dll bin/quorvane-dump.exe include/Quorvane.h
    lib/Quorvane.lib lib/libQuorvane.dll.a lib/Quorvane.def
    lib/cmake/Quorvane/QuorvaneConfig.cmake lib/cmake/Quorvane/QuorvaneConfigVersion.cmake
    lib/cmake/Quorvane/QuorvaneTargets.cmake lib/cmake/Quorvane/QuorvaneTargets-relwithdebinfo.cmake
    lib/pkgconfig/quorvane.pc README.md quorvane-dump.schema.json $(printf '%s ' "${samples[@]}")"
}

# windows_sdk PRESET SUFFIX: installs, packs and unpacks the SDK; checks its files,
# the DLL's exports against the .def, the version resource against the header.
windows_sdk() {
  local preset=$1 arch=$2 tool=$3 sdk=$work/$arch
  cmake --install "build/$preset" --prefix "$work/$arch-install"
  files_are "$work/$arch-install" "$(win_files)"
  rm -rf "build/$preset/packages"
  cpack --preset "$preset"
  [ -f "build/$preset/packages/Quorvane-$version-$arch.zip" ]
  mkdir -p "$sdk"
  (cd "$sdk" && cmake -E tar xf "$root/build/$preset/packages/Quorvane-$version-$arch.zip")
  mv "$sdk/Quorvane-$version-$arch" "$sdk/sdk"
  files_are "$sdk/sdk" "$(win_files)"
  bash tests/check_exports.sh dll "$tool-objdump" "$sdk/sdk/bin/Quorvane.dll"
  # The .def's names and ordinals are the DLL's, undecorated.
  diff <(sed -nE 's/^\s+([A-Za-z]+) @([0-9]+)$/\2 \1/p' "$sdk/sdk/lib/Quorvane.def") \
       <("$tool-objdump" -p "$sdk/sdk/bin/Quorvane.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
         sed -nE 's/^\s*\[\s*([0-9]+)\]\s+(\S+)$/\1 \2/p' | awk '{print $1 + 1, $2}')
  local rc
  rc=$("$tool-windres" -i "$sdk/sdk/bin/Quorvane.dll" -O rc)
  grep -qF "FILEVERSION ${version//./, }, 0" <<<"$rc"
  grep -qF "VALUE \"FileVersion\", \"$version\"" <<<"$rc"
  # A folder where the hosts run: the DLL beside them, the samples below.
  mkdir -p "$sdk/run"
  cp "$sdk/sdk/bin/Quorvane.dll" "$sdk/run/"
  ln -s ../sdk/samples "$sdk/run/samples"
  (cd "$sdk/sdk" && wine bin/quorvane-dump.exe --json auto samples/conveyor.parameter.bin </dev/null) >"$sdk/dump.txt"
  grep -q '"slots":' "$sdk/dump.txt"
}

# msvc_host ARCH CLANG_TARGET DLLTOOL_MACHINE: compiled for the MSVC ABI, linked by
# lld-link at its defaults against Quorvane.lib, run under Wine.
msvc_host() {
  local sdk=$work/$1 obj=$work/$1/msvc
  mkdir -p "$obj"
  clang --target="$2" -ffreestanding -std=c99 -O2 -Wall -Wextra -pedantic -Werror -I "$sdk/sdk/include" \
    -c examples/msvc/host.c -o "$obj/host.obj"
  if [ "$3" = i386 ]; then
    cp examples/msvc/kernel32.def "$obj/kernel32.def"
  else
    sed -E 's/@[0-9]+$//' examples/msvc/kernel32.def >"$obj/kernel32.def"
  fi
  llvm-dlltool -m "$3" -k -d "$obj/kernel32.def" -l "$obj/kernel32.lib"
  lld-link /entry:start /subsystem:console /nodefaultlib /out:"$sdk/run/host-msvc.exe" \
    "$obj/host.obj" "$sdk/sdk/lib/Quorvane.lib" "$obj/kernel32.lib"
  same_output "$sdk/run" wine ./host-msvc.exe </dev/null
  if [ "$3" = i386 ]; then
    # The link above ran under /SAFESEH: the same link with MinGW's import library is refused.
    if lld-link /entry:start /subsystem:console /nodefaultlib /out:"$obj/refused.exe" \
      "$obj/host.obj" "$sdk/sdk/lib/libQuorvane.dll.a" "$obj/kernel32.lib" >"$obj/refused.txt" 2>&1; then false; fi
    grep -q "not compatible with SEH" "$obj/refused.txt"
  fi
}

# The shipped plain-name .def as a host's own tools take it: an x64 import
# library made from it alone links the same host.
def_host() {
  local sdk=$work/win64 obj=$work/win64/msvc
  llvm-dlltool -m i386:x86-64 -d "$sdk/sdk/lib/Quorvane.def" -l "$obj/FromDef.lib"
  lld-link /entry:start /subsystem:console /nodefaultlib /out:"$sdk/run/host-def.exe" \
    "$obj/host.obj" "$obj/FromDef.lib" "$obj/kernel32.lib"
  same_output "$sdk/run" wine ./host-def.exe </dev/null
}

# mingw_hosts ARCH TOOL: the C host against libQuorvane.dll.a, and the host that
# loads the DLL with LoadLibrary and calls it through the header's types.
mingw_host() {
  local sdk=$work/$1 cc=$2-gcc-posix
  "$cc" -std=c99 -O2 -Wall -Wextra -pedantic -Werror -I "$sdk/sdk/include" examples/host.c \
    "$sdk/sdk/lib/libQuorvane.dll.a" -static -o "$sdk/run/host-mingw.exe"
  "$2-objdump" -p "$sdk/run/host-mingw.exe" >"$sdk/imports.txt"
  grep -q "DLL Name: Quorvane.dll" "$sdk/imports.txt"
  same_output "$sdk/run" wine ./host-mingw.exe </dev/null
}
# The SDK's CMake package and pkg-config file in MinGW builds.
mingw_packages_host() {
  local sdk=$work/$1 out=$work/$1/find-package
  cmake -S examples/find-package -B "$out" -G Ninja --toolchain "$root/cmake/mingw-$3.cmake" \
    -DQuorvane_DIR="$sdk/sdk/lib/cmake/Quorvane" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$out"
  cp "$out/host.exe" "$sdk/run/host-cmake.exe"
  same_output "$sdk/run" wine ./host-cmake.exe </dev/null
  mkdir -p "$sdk/pkg-config"
  PKG_CONFIG_PATH=$sdk/sdk/lib/pkgconfig make -C examples/pkg-config OUT="$sdk/pkg-config" CC="$2-gcc-posix" \
    CFLAGS="-O2 -Wall -Wextra -pedantic -Werror -static"
  cp "$sdk/pkg-config/host.exe" "$sdk/run/host-pkg-config.exe"
  same_output "$sdk/run" wine ./host-pkg-config.exe </dev/null
}
loadlibrary_host() {
  local sdk=$work/$1 cc=$2-gcc-posix
  "$cc" -std=c99 -O2 -Wall -Wextra -pedantic -Werror -I "$sdk/sdk/include" examples/loadlib.c \
    -static -o "$sdk/run/host-loadlib.exe"
  "$2-objdump" -p "$sdk/run/host-loadlib.exe" >"$sdk/imports.txt"
  if grep -q "DLL Name: Quorvane.dll" "$sdk/imports.txt"; then false; fi
  same_output "$sdk/run" wine ./host-loadlib.exe Quorvane.dll </dev/null
}

for arch in win32 win64; do
  if [ "$arch" = win32 ]; then
    preset=windows tool=i686-w64-mingw32 cpu=i686 target=i686-pc-windows-msvc machine=i386
  else
    preset=windows64 tool=x86_64-w64-mingw32 cpu=x86_64 target=x86_64-pc-windows-msvc machine=i386:x86-64
  fi
  check "$arch.sdk" windows_sdk "$preset" "$arch" "$tool"
  check "$arch.msvc_host" msvc_host "$arch" "$target" "$machine"
  check "$arch.mingw_host" mingw_host "$arch" "$tool"
  check "$arch.loadlibrary_host" loadlibrary_host "$arch" "$tool"
  check "$arch.mingw_packages_host" mingw_packages_host "$arch" "$tool" "$cpu"
done
check win64.def_for_host_tools def_host

echo "examples: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
