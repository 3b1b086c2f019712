#!/usr/bin/env bash
# Builds every host example from what a host developer gets (the installed
# trees, the Debian packages, the Windows SDK zips) and runs it on the bundled
# samples: every host must print what the in-tree C host prints. Checks the
# packages as Debian and their users take them: lintian, the symbols file, the
# man pages, the bash completion, the zips' README against their files, the
# viewer page each ships (the page its dumper writes; opened in chromium).
#   examples/run.sh
# Needs build/linux, build/windows and build/windows64 built. Writes below
# build/examples and build/<preset>/packages only, and installs nothing: the
# .debs are unpacked into a folder and the hosts built and run against that.
# Only under CI=true (as root, with apt-get, and with no Quorvane package on
# the machine) are they also installed with apt-get, checked where users find
# them, and purged again. Wine runs in $WINEPREFIX when set (a running 64-bit
# prefix, which runs 32-bit programs too), otherwise in a prefix of its own.
# Ends with the line
#   examples: N passed, N failed, N skipped
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/examples
rm -rf "$work"
# Temporary files (lintian's, Wine's, the builds') below build/ too, unless
# the caller gave a running Wine, whose server keeps its socket in the
# caller's $TMPDIR (scripts/test.sh gives a folder of its own).
mkdir -p "$work/tmp"
chmod 1777 "$work/tmp"
[ -n "${WINEPREFIX:-}" ] || export TMPDIR=$work/tmp
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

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
# The inspection library's own version, from its header.
inspect_version=$(for part in MAJOR MINOR PATCH; do
  sed -nE "s/^#define QUORVANE_INSPECT_VERSION_$part ([0-9]+)$/\1/p" include/QuorvaneInspect.h; done | paste -sd.)
inspect_major=${inspect_version%%.*}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib=lib/$multiarch

# What every host must print: the in-tree host over the samples, by relative name;
# and what every tool over the inspection library prints (it exits with 1: a sample is refused).
samples=(samples/*.bin)
build/linux/bin/quorvane_host_c "${samples[@]}" >"$work/expected.txt"
inspect_rc=0
build/linux/bin/quorvane_inspect_c "${samples[@]}" >"$work/expected-inspect.txt" || inspect_rc=$?
[ "$inspect_rc" -eq 1 ] || { echo "the in-tree inspection tool exits with $inspect_rc on the samples, not 1"; exit 1; }

# same_output DIR COMMAND...: runs a host in DIR (which holds samples/) and
# compares its output with the in-tree host's.
same_output() {
  local dir=$1
  shift
  (cd "$dir" && "$@" "${samples[@]}") >"$work/actual.txt"
  diff "$work/expected.txt" "$work/actual.txt" | head -n 20
  cmp -s "$work/expected.txt" "$work/actual.txt"
}

# same_inspection DIR COMMAND...: the same for a tool over the inspection
# library, which must also exit as the in-tree one does (1).
same_inspection() {
  local dir=$1 rc=0
  shift
  (cd "$dir" && "$@" "${samples[@]}") >"$work/actual.txt" || rc=$?
  diff "$work/expected-inspect.txt" "$work/actual.txt" | head -n 20
  cmp -s "$work/expected-inspect.txt" "$work/actual.txt"
  [ "$rc" -eq 1 ]
}

# files_are DIR LIST: the files (and links) under DIR are exactly LIST.
files_are() {
  diff <(printf '%s\n' $2 | sort) <(cd "$1" && find . -mindepth 1 ! -type d | sed 's#^\./##' | sort)
}

# needs_soname BINARY [SONAME]: links the library (or SONAME) by its soname.
needs_soname() {
  readelf -d "$1" >"$work/dynamic.txt"
  grep -F "(NEEDED)" "$work/dynamic.txt" | grep -F "[${2:-libquorvane.so.$major}]" >/dev/null
}

# The Quorvane packages the machine has (installed, or removed with their
# configuration left): the package tests must leave this list as they found it.
quorvane_packages() {
  { dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' '*quorvane*' 2>/dev/null || true; } |
    awk '$1 !~ /^.n/' | sort
}
packages_before=$(quorvane_packages)

# ---- Linux: the installed tree, which is the packages' tree under another prefix
linux=$work/linux
python_files=""
if [ -d build/linux/python-deb/root ]; then
  python_files=$(cd build/linux/python-deb/root && find . ! -type d | sed 's#^\./##')
fi
# Each package's files, below the prefix.
docs() { printf 'share/doc/%s/copyright share/doc/%s/changelog.gz ' "$1" "$1"; }
files_libquorvane1="$lib/libquorvane.so.$major $lib/libquorvane.so.$version $(docs libquorvane1)"
files_libquorvane_inspect1="$lib/libquorvane-inspect.so.$inspect_major $lib/libquorvane-inspect.so.$inspect_version
  $(docs libquorvane-inspect1)"
files_libquorvane_dev="include/Quorvane.h include/QuorvaneInspect.h $lib/libquorvane.so $lib/libquorvane-inspect.so
  $lib/cmake/Quorvane/QuorvaneConfig.cmake $lib/cmake/Quorvane/QuorvaneConfigVersion.cmake
  $lib/cmake/Quorvane/QuorvaneTargets.cmake $lib/cmake/Quorvane/QuorvaneTargets-relwithdebinfo.cmake
  $lib/pkgconfig/quorvane.pc $lib/pkgconfig/quorvane-inspect.pc share/doc/libquorvane-dev/README.md
  $(docs libquorvane-dev)"
files_quorvane_tools="bin/quorvane-dump share/man/man1/quorvane-dump.1.gz
  share/bash-completion/completions/quorvane-dump share/quorvane/quorvane-dump.schema.json share/quorvane/quorvane-diff.schema.json
  share/quorvane/quorvane-viewer.html $(printf 'share/quorvane/%s ' "${samples[@]}") $(docs quorvane-tools)"
files_python3_quorvane="$python_files $( [ -z "$python_files" ] || docs python3-quorvane)"
linux_files="$files_libquorvane1 $files_libquorvane_inspect1 $files_libquorvane_dev $files_quorvane_tools $files_python3_quorvane"

linux_install() {
  cmake --install build/linux --prefix "$linux"
  files_are "$linux" "$linux_files"
  readelf -d "$linux/$lib/libquorvane.so.$version" >"$work/dynamic.txt"
  grep -F "(SONAME)" "$work/dynamic.txt" | grep -F "[libquorvane.so.$major]" >/dev/null
  [ "$(readlink "$linux/$lib/libquorvane.so")" = "libquorvane.so.$major" ]
  [ "$(readlink "$linux/$lib/libquorvane.so.$major")" = "libquorvane.so.$version" ]
  [ "$(header_version "$linux/include/Quorvane.h")" = "$version" ]
  # The inspection library under its own soname and version.
  readelf -d "$linux/$lib/libquorvane-inspect.so.$inspect_version" >"$work/dynamic.txt"
  grep -F "(SONAME)" "$work/dynamic.txt" | grep -F "[libquorvane-inspect.so.$inspect_major]" >/dev/null
  [ "$(readlink "$linux/$lib/libquorvane-inspect.so")" = "libquorvane-inspect.so.$inspect_major" ]
  [ "$(readlink "$linux/$lib/libquorvane-inspect.so.$inspect_major")" = "libquorvane-inspect.so.$inspect_version" ]
  # pkg-config gives the prefix the tree was installed to, plainly.
  PKG_CONFIG_PATH=$linux/$lib/pkgconfig pkg-config --modversion quorvane >"$work/pc.txt"
  [ "$(cat "$work/pc.txt")" = "$version" ]
  PKG_CONFIG_PATH=$linux/$lib/pkgconfig pkg-config --cflags --libs quorvane >"$work/pc.txt"
  [ "$(cat "$work/pc.txt")" = "-I$linux/include -L$linux/$lib -lquorvane " ]
  PKG_CONFIG_PATH=$linux/$lib/pkgconfig pkg-config --modversion quorvane-inspect >"$work/pc.txt"
  [ "$(cat "$work/pc.txt")" = "$inspect_version" ]
  PKG_CONFIG_PATH=$linux/$lib/pkgconfig pkg-config --cflags --libs quorvane-inspect >"$work/pc.txt"
  [ "$(cat "$work/pc.txt")" = "-I$linux/include -L$linux/$lib -lquorvane-inspect " ]
  "$linux/bin/quorvane-dump" --json auto "$linux/share/quorvane/samples/conveyor.parameter.bin" >"$work/dump.txt"
  grep -q '"slots":' "$work/dump.txt"
}
check linux.install linux_install

find_package_host() {
  rm -rf "$work/find-package"
  cmake -S examples/find-package -B "$work/find-package" -G Ninja -DCMAKE_PREFIX_PATH="$1" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$work/find-package"
  needs_soname "$work/find-package/host"
  same_output "$2" "$work/find-package/host"
  LD_LIBRARY_PATH=$1/$lib same_output "$2" "$work/find-package/loadlib" "libquorvane.so.$major"
  needs_soname "$work/find-package/inspect" "libquorvane-inspect.so.$inspect_major"
  same_inspection "$2" "$work/find-package/inspect"
}
check linux.find_package find_package_host "$linux" "$linux/share/quorvane"

# pkg_config_host LIBRARY_PATH SAMPLES [VARIABLE=VALUE...]: the Makefile host, with
# pkg-config's environment given.
pkg_config_host() {
  local path=$1 dir=$2
  shift 2
  rm -rf "$work/pkg-config"
  mkdir -p "$work/pkg-config"
  env "$@" make -C examples/pkg-config OUT="$work/pkg-config" CFLAGS="-O2 -Wall -Wextra -pedantic -Werror"
  needs_soname "$work/pkg-config/host"
  LD_LIBRARY_PATH=$path same_output "$dir" "$work/pkg-config/host"
  needs_soname "$work/pkg-config/inspect" "libquorvane-inspect.so.$inspect_major"
  LD_LIBRARY_PATH=$path same_inspection "$dir" "$work/pkg-config/inspect"
}
check linux.pkg_config pkg_config_host "$linux/$lib" "$linux/share/quorvane" PKG_CONFIG_PATH="$linux/$lib/pkgconfig"

# Built from the sources inside a host's own build: only the library is built.
subproject_host() {
  local out=$work/subproject-$1
  cmake -S examples/subdirectory -B "$out" -G Ninja -DQUORVANE_SOURCE_DIR="$root" -DCMAKE_BUILD_TYPE=Release \
    -DUSE_FETCHCONTENT="$2"
  cmake --build "$out" -j "$jobs"
  [ ! -e "$out/quorvane/bin/quorvane-dump" ]
  [ ! -e "$out/_deps/quorvane-build/bin/quorvane-dump" ]
  same_output "$root" "$out/host"
  same_inspection "$root" "$out/inspect"
}
check linux.add_subdirectory subproject_host add_subdirectory OFF
check linux.fetchcontent subproject_host fetchcontent ON

# ---- Linux: the Debian packages
debs=$work/debs
deb_packages() {
  rm -rf build/linux/packages
  cpack --preset linux
  mkdir -p "$debs"
  local package files
  for package in libquorvane1 libquorvane-inspect1 libquorvane-dev quorvane-tools python3-quorvane; do
    files=files_${package//-/_}
    if [ "$package" = python3-quorvane ] && [ -z "$python_files" ]; then continue; fi
    cp "build/linux/packages/${package}_${version}_amd64.deb" "$debs/"
    # What each package holds, below /usr.
    dpkg-deb -x "$debs/${package}_${version}_amd64.deb" "$work/deb-$package"
    [ "$(ls "$work/deb-$package")" = usr ]
    files_are "$work/deb-$package/usr" "${!files}"
    echo "$package: $(stat -c %s "$debs/${package}_${version}_amd64.deb") bytes"
  done
  [ "$(ls build/linux/packages/*.deb | wc -l)" -eq "$(ls "$debs" | wc -l)" ]
  # What they depend on: the libraries the binaries link, and each other at this version.
  dpkg-deb -f "$debs/libquorvane1_${version}_amd64.deb" Depends | grep -E '^libc6 \(>= [0-9.]+\)$'
  dpkg-deb -f "$debs/libquorvane-inspect1_${version}_amd64.deb" Depends | grep -E '^libc6 \(>= [0-9.]+\)$'
  dpkg-deb -f "$debs/libquorvane-dev_${version}_amd64.deb" Depends |
    grep -Fx "libquorvane1 (= $version), libquorvane-inspect1 (= $version)"
  dpkg-deb -f "$debs/quorvane-tools_${version}_amd64.deb" Depends | grep -E 'libfmt[0-9]+'
  # The libraries' control files: shlibs, symbols and the ldconfig trigger, no maintainer scripts.
  for package in libquorvane1 libquorvane-inspect1; do
    dpkg-deb -e "$debs/${package}_${version}_amd64.deb" "$work/control-$package"
    (cd "$work/control-$package" && ls | sort | tr '\n' ' ') >"$work/control.txt"
    [ "$(cat "$work/control.txt")" = "control md5sums shlibs symbols triggers " ]
    grep -Fx "activate-noawait ldconfig" "$work/control-$package/triggers"
  done
  grep -Fx "libquorvane $major libquorvane1 (>= 1.0.0)" "$work/control-libquorvane1/shlibs"
  grep -Fx "libquorvane-inspect $inspect_major libquorvane-inspect1 (>= 1.0.0)" "$work/control-libquorvane-inspect1/shlibs"
}
check linux.deb deb_packages

# lintian, as Debian checks a package: no error and no warning (infos shown).
deb_lintian() {
  local rc=0
  lintian --info --display-info --fail-on error,warning "$debs"/*.deb >"$work/lintian.txt" 2>&1 || rc=$?
  grep -v "^running with root privileges" "$work/lintian.txt" || true
  [ "$rc" -eq 0 ]
  echo "lintian: no error, no warning on $(ls "$debs" | wc -l) packages"
}
check linux.deb_lintian deb_lintian

# Each library exports what its symbols file says, no more and no less.
deb_symbols() {
  dpkg-gensymbols -v"$version" -plibquorvane1 -P"$work/deb-libquorvane1" -I"$work/control-libquorvane1/symbols" \
    -O"$work/symbols.txt" -c4 -e"$work/deb-libquorvane1/usr/$lib/libquorvane.so.$version"
  dpkg-gensymbols -v"$version" -plibquorvane-inspect1 -P"$work/deb-libquorvane-inspect1" \
    -I"$work/control-libquorvane-inspect1/symbols" -O"$work/symbols-inspect.txt" -c4 \
    -e"$work/deb-libquorvane-inspect1/usr/$lib/libquorvane-inspect.so.$inspect_version"
}
check linux.deb_symbols deb_symbols

# Every package unpacked into one folder, as apt-get would lay them out, and
# everything a user touches run from there.
unpacked=$work/root
deb_unpacked() {
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  local deb
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$unpacked"; done
  local usr=$unpacked/usr
  (cd "$usr/share/quorvane/samples" && "$usr/bin/quorvane-dump" --json auto conveyor.program.bin) >"$work/dump.txt"
  grep -q '"entries":' "$work/dump.txt"
  # The hosts, from the packages' CMake package and pkg-config file.
  find_package_host "$usr" "$usr/share/quorvane"
  pkg_config_host "$usr/$lib" "$usr/share/quorvane" \
    PKG_CONFIG_LIBDIR="$usr/$lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$unpacked"
  # pkg-config says the installed paths plainly: no folder of this build, no "..".
  PKG_CONFIG_LIBDIR=$usr/$lib/pkgconfig PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 \
    pkg-config --cflags --libs quorvane >"$work/pc.txt"
  [ "$(cat "$work/pc.txt")" = "-I/usr/include -L/usr/$lib -lquorvane " ]
  PKG_CONFIG_LIBDIR=$usr/$lib/pkgconfig PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 \
    pkg-config --cflags --libs quorvane-inspect >"$work/pc.txt"
  [ "$(cat "$work/pc.txt")" = "-I/usr/include -L/usr/$lib -lquorvane-inspect " ]
  if [ -n "$python_files" ]; then
    # The Python package on the packages' library, as Debian's Python finds it.
    (cd "$usr/share/quorvane/samples" && PYTHONPATH=$usr/lib/python3/dist-packages /usr/bin/python3 "$usr/bin/quorvane" \
      conveyor.parameter.bin) >"$work/python.txt"
    grep -q "RECORD=300" "$work/python.txt"
    PYTHONPATH=$usr/lib/python3/dist-packages /usr/bin/python3 -c 'import quorvane; print(quorvane.load_library().path)' \
      >"$work/python.txt"
    [ "$(readlink -f "$(cat "$work/python.txt")")" = "$usr/$lib/libquorvane.so.$version" ]
    # and the inspection library from libquorvane-inspect1, for refusals' words and kinds by content
    PYTHONPATH=$usr/lib/python3/dist-packages /usr/bin/python3 -c 'import quorvane; print(quorvane.load_library().inspector.path)' \
      >"$work/python.txt"
    [ "$(readlink -f "$(cat "$work/python.txt")")" = "$(readlink -f "$usr/$lib/libquorvane-inspect.so.1")" ]
  fi
}
check linux.deb_unpacked deb_unpacked

# same_viewer PAGE COMMAND...: PAGE is, byte for byte, the viewer that the
# dumper run by COMMAND... writes (html with no files, to standard output).
same_viewer() {
  local page=$1
  shift
  "$@" html -o - </dev/null >"$work/viewer.html"
  [ -s "$work/viewer.html" ]
  cmp "$page" "$work/viewer.html"
}

# viewer_opens PAGE: headless chromium opens PAGE from its file and the page
# starts (its WebAssembly compiled, no files shown) with nothing on its
# console: no error, no warning, no uncaught exception. Chromium's own log
# goes to a file; its home and profile are a folder of this check's.
viewer_opens() {
  local home=$work/chromium
  rm -rf "$home"
  mkdir -p "$home"
  local sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
  HOME=$home timeout 120 chromium --headless=new "${sandbox[@]}" --disable-gpu --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$home/profile" \
    --enable-logging=stderr --v=0 --virtual-time-budget=10000 --dump-dom "file://$1" \
    >"$work/viewer-dom.html" 2>"$work/viewer-chromium.txt"
  if grep -F ':CONSOLE' "$work/viewer-chromium.txt"; then echo "the page wrote to its console"; false; fi
  grep -qF 'data-ready="true"' "$work/viewer-dom.html"
  grep -qF 'data-files="0"' "$work/viewer-dom.html"
}

# The viewer as quorvane-tools ships it, where the man page and the README say.
deb_viewer=$unpacked/usr/share/quorvane/quorvane-viewer.html
check linux.deb_viewer same_viewer "$deb_viewer" "$unpacked/usr/bin/quorvane-dump"
if command -v chromium >/dev/null; then
  check linux.deb_viewer_opens viewer_opens "$deb_viewer"
else
  skip linux.deb_viewer_opens "no chromium (bash scripts/install-deps.sh packages)"
fi

# man_page PAGE PROGRAM: the page renders without a warning and names every
# subcommand and option that PROGRAM's --help (and each subcommand's) lists,
# and its exit status.
man_page() {
  MANWIDTH=200 man --warnings -l "$1" >"$work/man.txt" 2>"$work/man-warnings.txt"
  cat "$work/man-warnings.txt"
  [ ! -s "$work/man-warnings.txt" ]
  local program=$2 sub option
  shift 2
  "$@" "$program" --help >"$work/help.txt"
  for option in $(grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' "$work/help.txt" | sed 's/^ *//; s/,/ /'); do
    grep -qF -- "$option" "$work/man.txt" || { echo "the page lacks $option"; false; }
  done
  for sub in $(sed -n '/^Subcommands:$/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' "$work/help.txt"); do
    grep -qE "^   $(basename "$program") $sub( |$)" "$work/man.txt" || { echo "the page lacks $sub"; false; }
    for option in $("$@" "$program" "$sub" --help | grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' | sed 's/^ *//; s/,/ /'); do
      grep -qF -- "$option" "$work/man.txt" || { echo "the page lacks $sub $option"; false; }
    done
  done
}

# The dumper's man page as `man` shows it, against the unpacked dumper's --help;
# the files it names are in the packages and its examples run as written.
deb_man_page() {
  local usr=$unpacked/usr
  man_page "$usr/share/man/man1/quorvane-dump.1.gz" "$usr/bin/quorvane-dump"
  grep -q "^EXIT STATUS" "$work/man.txt"
  for f in $(sed -n '/^FILES/,/^[A-Z]/p' "$work/man.txt" | grep -oE '/usr/[^ ]+'); do
    [ -e "$unpacked$f" ] || { echo "the page names $f, which no package holds"; false; }
  done
  mkdir -p "$work/man-examples/home"
  cp -r "$usr/share/quorvane/samples" "$work/man-examples/"
  local line n=0
  while read -r line; do
    echo "$ $line"
    (cd "$work/man-examples/samples" && HOME=$work/man-examples/home PATH=$usr/bin:$PATH eval "$line") \
      >"$work/example.txt" || [ $? -eq 1 ]
    [ -s "$work/example.txt" ] || [ -s "$work/man-examples/home/conveyor.html" ]
    n=$((n + 1))
  done < <(sed -n '/^EXAMPLES/,/^[A-Z]/p' "$work/man.txt" | sed -n 's/^ \{7\}\(quorvane-dump .*\)$/\1/p')
  [ "$n" -ge 3 ]
  if [ -n "$python_files" ]; then
    PYTHONPATH=$usr/lib/python3/dist-packages man_page "$usr/share/man/man1/quorvane.1.gz" "$usr/bin/quorvane" /usr/bin/python3
  fi
}
check linux.deb_man_page deb_man_page

# complete SCRIPT_SETUP WORDS...: what bash completes for the last word of a
# command line, one word a line, sorted; in a bash with bash-completion's
# functions, after SCRIPT_SETUP (which sources the completion or loads it).
complete_line() {
  local setup=$1
  shift
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    eval "$1"
    shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    registered=$(complete -p quorvane-dump) || exit 1
    function=$(sed -E "s/.*-F ([^ ]+).*/\1/" <<<"$registered")
    "$function" quorvane-dump "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' complete "$setup" "$@"
}

# completion_cases SETUP PATH: subcommands, options, option values, files and folders.
completion_cases() {
  local setup=$1
  export PATH=$2:$PATH
  quorvane-dump --help | sed -n '/^Subcommands:$/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' | sort >"$work/subs.txt"
  [ -s "$work/subs.txt" ]
  complete_line "$setup" quorvane-dump "" >"$work/got.txt"
  diff "$work/subs.txt" "$work/got.txt"
  [ "$(complete_line "$setup" quorvane-dump program --rec)" = "--records" ]
  [ "$(complete_line "$setup" quorvane-dump --json program --records "" | tr '\n' ' ')" = "all indexed " ]
  complete_line "$setup" quorvane-dump comment --encoding cp9 | grep -qx cp932
  [ "$(complete_line "$setup" quorvane-dump program --limit "")" = "" ]
  mkdir -p "$work/complete/samples-folder"
  cp samples/conveyor.program.bin samples/conveyor.comment.bin "$work/complete/"
  cd "$work/complete"
  [ "$(complete_line "$setup" quorvane-dump auto conveyor.pro)" = "conveyor.program.bin" ]
  # scan walks folders, or reads files given by name: both are offered.
  [ "$(complete_line "$setup" quorvane-dump scan "" | tr '\n' ' ')" = "conveyor.comment.bin conveyor.program.bin samples-folder " ]
  [ "$(complete_line "$setup" quorvane-dump html conveyor.program.bin -o conveyor.c)" = "conveyor.comment.bin" ]
}
deb_completion() {
  completion_cases "source $unpacked/usr/share/bash-completion/completions/quorvane-dump" "$unpacked/usr/bin"
}
check linux.deb_completion deb_completion

# Under CI=true: the packages installed with apt-get as a user installs them,
# everything checked where users find it, then purged.
deb_installed() {
  export DEBIAN_FRONTEND=noninteractive
  local names
  names=$(cd "$debs" && ls | sed 's/_.*//' | tr '\n' ' ')
  trap "apt-get -o DPkg::Lock::Timeout=900 purge -y -q $names >/dev/null" EXIT
  (cd "$debs" && apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends ./*.deb)
  [ "$(command -v quorvane-dump)" = /usr/bin/quorvane-dump ]
  quorvane-dump --json auto /usr/share/quorvane/samples/conveyor.program.bin >/dev/null
  same_viewer /usr/share/quorvane/quorvane-viewer.html quorvane-dump
  [ "$(man -w quorvane-dump)" = /usr/share/man/man1/quorvane-dump.1.gz ]
  MANWIDTH=200 man quorvane-dump 2>&1 | grep -q "^SUBCOMMANDS"
  # bash-completion finds the completion by the command's name, when first completing.
  completion_cases "__load_completion quorvane-dump" /usr/bin
  cd "$root"
  # No prefix and no library path given: the hosts find the system's files.
  rm -rf "$work/find-package" "$work/pkg-config"
  cmake -S examples/find-package -B "$work/find-package" -G Ninja
  cmake --build "$work/find-package"
  same_output /usr/share/quorvane "$work/find-package/host"
  same_inspection /usr/share/quorvane "$work/find-package/inspect"
  [ "$(pkg-config --cflags --libs quorvane)" = "-lquorvane " ]
  [ "$(pkg-config --cflags --libs quorvane-inspect)" = "-lquorvane-inspect " ]
  pkg_config_host "" /usr/share/quorvane
  if [ -n "$python_files" ]; then
    (cd /usr/share/quorvane/samples && quorvane conveyor.parameter.bin) | grep -q "RECORD=300"
    [ "$(man -w quorvane)" = /usr/share/man/man1/quorvane.1.gz ]
  fi
}
if [ "${CI:-}" != true ]; then
  skip linux.deb_installed "installs into the system only under CI=true; checked unpacked above"
elif [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  skip linux.deb_installed "needs root and apt-get"
elif [ -n "$packages_before" ]; then
  skip linux.deb_installed "Quorvane packages are installed here, left as they are: $(echo $packages_before)"
else
  check linux.deb_installed deb_installed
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
  echo "bin/Quorvane.dll bin/Quorvane.pdb bin/quorvane-dump.exe bin/quorvane-dump.pdb include/Quorvane.h
    lib/Quorvane.lib lib/libQuorvane.dll.a lib/Quorvane.def
    bin/QuorvaneInspect.dll bin/QuorvaneInspect.pdb include/QuorvaneInspect.h
    lib/QuorvaneInspect.lib lib/libQuorvaneInspect.dll.a lib/QuorvaneInspect.def
    lib/cmake/Quorvane/QuorvaneConfig.cmake lib/cmake/Quorvane/QuorvaneConfigVersion.cmake
    lib/cmake/Quorvane/QuorvaneTargets.cmake lib/cmake/Quorvane/QuorvaneTargets-relwithdebinfo.cmake
    lib/pkgconfig/quorvane.pc lib/pkgconfig/quorvane-inspect.pc LICENSE README.md quorvane-dump.schema.json quorvane-diff.schema.json
    quorvane-viewer.html $(printf '%s ' "${samples[@]}")"
}

# pdb_matches BINARY PDB: the binary's CodeView record names the PDB beside it,
# with the PDB's own GUID and age.
pdb_matches() {
  llvm-readobj --coff-debug-directory "$1" >"$work/debug-directory.txt"
  llvm-pdbutil dump -summary "$2" >"$work/pdb-summary.txt"
  grep -qE "PDBFileName: $(basename "$2")$" "$work/debug-directory.txt"
  local guid age
  guid=$(sed -nE 's/.*PDBGUID: \((.*)\)/\1/p' "$work/debug-directory.txt" | tr -d ' ')
  age=$(sed -nE 's/.*PDBAge: ([0-9]+)/\1/p' "$work/debug-directory.txt")
  # The GUID's first three fields are stored little-endian in the binary.
  local g=${guid}
  local want="${g:6:2}${g:4:2}${g:2:2}${g:0:2}-${g:10:2}${g:8:2}-${g:14:2}${g:12:2}-${g:16:4}-${g:20:12}"
  grep -qiF "GUID: {$want}" "$work/pdb-summary.txt"
  grep -qE "^ +Age: $age$" "$work/pdb-summary.txt"
}

# windows_sdk PRESET ARCH TOOL: installs, packs and unpacks the SDK; checks its
# files, the DLL's exports against the .def, the version resource against the
# header, the .pdb files, the zip's README against the zip.
windows_sdk() {
  local preset=$1 arch=$2 tool=$3 sdk=$work/$2 top=Quorvane-$version-$2
  cmake --install "build/$preset" --prefix "$work/$arch-install"
  files_are "$work/$arch-install" "$(win_files)"
  rm -rf "build/$preset/packages"
  cpack --preset "$preset"
  [ -f "build/$preset/packages/$top.zip" ]
  mkdir -p "$sdk"
  (cd "$sdk" && cmake -E tar xf "$root/build/$preset/packages/$top.zip")
  [ "$(ls "$sdk")" = "$top" ]
  files_are "$sdk/$top" "$(win_files)"
  bash tests/check_exports.sh dll "$tool-objdump" "$sdk/$top/bin/Quorvane.dll"
  # The .def's names and ordinals are the DLL's, undecorated.
  diff <(sed -nE 's/^\s+([A-Za-z]+) @([0-9]+)$/\2 \1/p' "$sdk/$top/lib/Quorvane.def") \
       <("$tool-objdump" -p "$sdk/$top/bin/Quorvane.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
         sed -nE 's/^\s*\[\s*([0-9]+)\]\s+(\S+)$/\1 \2/p' | awk '{print $1 + 1, $2}')
  local rc
  rc=$("$tool-windres" -i "$sdk/$top/bin/Quorvane.dll" -O rc)
  grep -qF "FILEVERSION ${version//./, }, 0" <<<"$rc"
  grep -qF "VALUE \"FileVersion\", \"$version\"" <<<"$rc"
  # The inspection DLL: exactly its header's functions, as its .def names
  # them, only system imports; its version resource has its own version.
  bash tests/check_inspect_exports.sh "$sdk/$top/include/QuorvaneInspect.h" src/inspect/quorvane-inspect.map \
    "$sdk/$top/lib/QuorvaneInspect.def" dll "$tool-objdump" "$sdk/$top/bin/QuorvaneInspect.dll"
  rc=$("$tool-windres" -i "$sdk/$top/bin/QuorvaneInspect.dll" -O rc)
  grep -qF "FILEVERSION ${inspect_version//./, }, 0" <<<"$rc"
  grep -qF "VALUE \"FileVersion\", \"$inspect_version\"" <<<"$rc"
  grep -qF "VALUE \"OriginalFilename\", \"QuorvaneInspect.dll\"" <<<"$rc"
  # The .pdb files belong to the stripped binaries of the zip, and name the exports.
  pdb_matches "$sdk/$top/bin/Quorvane.dll" "$sdk/$top/bin/Quorvane.pdb"
  pdb_matches "$sdk/$top/bin/QuorvaneInspect.dll" "$sdk/$top/bin/QuorvaneInspect.pdb"
  pdb_matches "$sdk/$top/bin/quorvane-dump.exe" "$sdk/$top/bin/quorvane-dump.pdb"
  llvm-pdbutil dump -publics "$sdk/$top/bin/Quorvane.pdb" >"$work/publics.txt"
  local export
  for export in FreeLadderData GetLadderAddressData GetLadderCommentData GetLadderData; do
    grep -qE "\`_?$export(@[0-9]+)?\`" "$work/publics.txt"
  done
  llvm-pdbutil dump -publics "$sdk/$top/bin/QuorvaneInspect.pdb" >"$work/publics.txt"
  for export in $(sed -nE 's/^\s+(Qv[A-Za-z]+)$/\1/p' "$sdk/$top/lib/QuorvaneInspect.def"); do
    grep -qE "\`_?$export\`" "$work/publics.txt"
  done
  cmp "$sdk/$top/LICENSE" LICENSE
  # A folder where the hosts run: the DLL beside them, the samples below.
  mkdir -p "$sdk/run"
  cp "$sdk/$top/bin/Quorvane.dll" "$sdk/$top/bin/QuorvaneInspect.dll" "$sdk/run/"
  ln -s "../$top/samples" "$sdk/run/samples"
  (cd "$sdk/$top" && wine bin/quorvane-dump.exe --json auto samples/conveyor.parameter.bin </dev/null) >"$sdk/dump.txt"
  grep -q '"slots":' "$sdk/dump.txt"
  # The viewer, taken from the native build: the page the zip's own dumper
  # writes, and the page quorvane-tools ships.
  same_viewer "$sdk/$top/quorvane-viewer.html" wine "$sdk/$top/bin/quorvane-dump.exe"
  cmp "$sdk/$top/quorvane-viewer.html" "$deb_viewer"
}

# zip_readme ARCH: the zip's README and the zip match: its table names every
# file of the zip and nothing else, every path it writes under the top folder is
# there, and its MinGW commands build a host that runs, as written.
zip_readme() {
  local sdk=$work/$1 top=Quorvane-$version-$1 readme=$work/$1/Quorvane-$version-$1/README.md entry
  sed -nE 's/^\| `([^`]+)` \|.*/\1/p' "$readme" >"$work/readme-table.txt"
  while read -r entry; do
    [ -e "$sdk/$top/$entry" ] || { echo "README.md names $entry, which the zip lacks"; false; }
  done <"$work/readme-table.txt"
  (cd "$sdk/$top" && find . ! -type d | sed 's#^\./##') | while read -r file; do
    grep -qxF "$file" "$work/readme-table.txt" || grep -qxF "${file%/*}/" "$work/readme-table.txt" ||
      { echo "README.md's table lacks $file"; false; }
  done
  grep -q "unpacks to the folder \`$top\\\\\`" "$readme"
  for entry in $(grep -oE "$top[\\/][A-Za-z0-9_./\\-]+" "$readme" | sed "s#^$top.##; s#\\\\#/#g" | sort -u); do
    [ -e "$sdk/$top/$entry" ] || { echo "README.md writes $top/$entry, which the zip lacks"; false; }
  done
  # The MinGW block, run where the zip was unpacked, with a host of ours as
  # myhost.c and the tool over the inspection library as mytool.c.
  cp examples/host.c "$sdk/myhost.c"
  cp examples/inspect.c "$sdk/mytool.c"
  cp examples/print_result.h "$sdk/"
  sed -n '/^```sh$/,/^```$/p' "$readme" | sed '/^```/d' >"$sdk/readme-commands.sh"
  [ "$(wc -l <"$sdk/readme-commands.sh")" -ge 2 ]
  (cd "$sdk" && bash -ex readme-commands.sh)
  ln -sfn "$top/samples" "$sdk/samples"
  same_output "$sdk" wine ./myhost.exe </dev/null
  same_inspection "$sdk" wine ./mytool.exe </dev/null
}

# msvc_host ARCH CLANG_TARGET DLLTOOL_MACHINE: compiled for the MSVC ABI, linked by
# lld-link at its defaults against Quorvane.lib, run under Wine.
msvc_host() {
  local sdk=$work/$1 top=$work/$1/Quorvane-$version-$1 obj=$work/$1/msvc
  mkdir -p "$obj"
  clang --target="$2" -ffreestanding -std=c99 -O2 -Wall -Wextra -pedantic -Werror -I "$top/include" \
    -c examples/msvc/host.c -o "$obj/host.obj"
  if [ "$3" = i386 ]; then
    cp examples/msvc/kernel32.def "$obj/kernel32.def"
  else
    sed -E 's/@[0-9]+$//' examples/msvc/kernel32.def >"$obj/kernel32.def"
  fi
  llvm-dlltool -m "$3" -k -d "$obj/kernel32.def" -l "$obj/kernel32.lib"
  lld-link /entry:start /subsystem:console /nodefaultlib /out:"$sdk/run/host-msvc.exe" \
    "$obj/host.obj" "$top/lib/Quorvane.lib" "$obj/kernel32.lib"
  same_output "$sdk/run" wine ./host-msvc.exe </dev/null
  # The tool over the inspection library, against QuorvaneInspect.lib.
  clang --target="$2" -ffreestanding -std=c99 -O2 -Wall -Wextra -pedantic -Werror -I "$top/include" \
    -c examples/msvc/inspect.c -o "$obj/inspect.obj"
  lld-link /entry:start /subsystem:console /nodefaultlib /out:"$sdk/run/inspect-msvc.exe" \
    "$obj/inspect.obj" "$top/lib/QuorvaneInspect.lib" "$obj/kernel32.lib"
  same_inspection "$sdk/run" wine ./inspect-msvc.exe </dev/null
  if [ "$3" = i386 ]; then
    # The links above ran under /SAFESEH: the same links with MinGW's import libraries are refused.
    if lld-link /entry:start /subsystem:console /nodefaultlib /out:"$obj/refused.exe" \
      "$obj/host.obj" "$top/lib/libQuorvane.dll.a" "$obj/kernel32.lib" >"$obj/refused.txt" 2>&1; then false; fi
    grep -q "not compatible with SEH" "$obj/refused.txt"
    if lld-link /entry:start /subsystem:console /nodefaultlib /out:"$obj/refused.exe" \
      "$obj/inspect.obj" "$top/lib/libQuorvaneInspect.dll.a" "$obj/kernel32.lib" >"$obj/refused.txt" 2>&1; then false; fi
    grep -q "not compatible with SEH" "$obj/refused.txt"
  fi
}

# The shipped plain-name .def as a host's own tools take it: an x64 import
# library made from it alone links the same host.
def_host() {
  local sdk=$work/win64 obj=$work/win64/msvc
  llvm-dlltool -m i386:x86-64 -d "$sdk/Quorvane-$version-win64/lib/Quorvane.def" -l "$obj/FromDef.lib"
  lld-link /entry:start /subsystem:console /nodefaultlib /out:"$sdk/run/host-def.exe" \
    "$obj/host.obj" "$obj/FromDef.lib" "$obj/kernel32.lib"
  same_output "$sdk/run" wine ./host-def.exe </dev/null
}

# mingw_host ARCH TOOL: the C host against libQuorvane.dll.a.
mingw_host() {
  local sdk=$work/$1 top=$work/$1/Quorvane-$version-$1 cc=$2-gcc-posix
  "$cc" -std=c99 -O2 -Wall -Wextra -pedantic -Werror -I "$top/include" examples/host.c \
    "$top/lib/libQuorvane.dll.a" -static -o "$sdk/run/host-mingw.exe"
  "$2-objdump" -p "$sdk/run/host-mingw.exe" >"$sdk/imports.txt"
  grep -q "DLL Name: Quorvane.dll" "$sdk/imports.txt"
  same_output "$sdk/run" wine ./host-mingw.exe </dev/null
  "$cc" -std=c99 -O2 -Wall -Wextra -pedantic -Werror -I "$top/include" examples/inspect.c \
    "$top/lib/libQuorvaneInspect.dll.a" -static -o "$sdk/run/inspect-mingw.exe"
  "$2-objdump" -p "$sdk/run/inspect-mingw.exe" >"$sdk/imports.txt"
  grep -q "DLL Name: QuorvaneInspect.dll" "$sdk/imports.txt"
  same_inspection "$sdk/run" wine ./inspect-mingw.exe </dev/null
}
# The SDK's CMake package and pkg-config file in MinGW builds.
mingw_packages_host() {
  local sdk=$work/$1 top=$work/$1/Quorvane-$version-$1 out=$work/$1/find-package
  cmake -S examples/find-package -B "$out" -G Ninja --toolchain "$root/cmake/mingw-$3.cmake" \
    -DQuorvane_DIR="$top/lib/cmake/Quorvane" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$out"
  cp "$out/host.exe" "$sdk/run/host-cmake.exe"
  same_output "$sdk/run" wine ./host-cmake.exe </dev/null
  cp "$out/inspect.exe" "$sdk/run/inspect-cmake.exe"
  same_inspection "$sdk/run" wine ./inspect-cmake.exe </dev/null
  mkdir -p "$sdk/pkg-config"
  PKG_CONFIG_PATH=$top/lib/pkgconfig make -C examples/pkg-config OUT="$sdk/pkg-config" CC="$2-gcc-posix" \
    CFLAGS="-O2 -Wall -Wextra -pedantic -Werror -static"
  cp "$sdk/pkg-config/host.exe" "$sdk/run/host-pkg-config.exe"
  same_output "$sdk/run" wine ./host-pkg-config.exe </dev/null
  cp "$sdk/pkg-config/inspect.exe" "$sdk/run/inspect-pkg-config.exe"
  same_inspection "$sdk/run" wine ./inspect-pkg-config.exe </dev/null
}
# The host that loads the DLL with LoadLibrary and calls it through the header's types.
loadlibrary_host() {
  local sdk=$work/$1 top=$work/$1/Quorvane-$version-$1 cc=$2-gcc-posix
  "$cc" -std=c99 -O2 -Wall -Wextra -pedantic -Werror -I "$top/include" examples/loadlib.c \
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
  check "$arch.zip_readme" zip_readme "$arch"
  check "$arch.msvc_host" msvc_host "$arch" "$target" "$machine"
  check "$arch.mingw_host" mingw_host "$arch" "$tool"
  check "$arch.loadlibrary_host" loadlibrary_host "$arch" "$tool"
  check "$arch.mingw_packages_host" mingw_packages_host "$arch" "$tool" "$cpu"
done
check win64.def_for_host_tools def_host

# Whatever ran above, the machine's Quorvane packages are as they were.
machine_as_found() {
  local now
  now=$(quorvane_packages)
  [ "$now" = "$packages_before" ] || { diff <(echo "$packages_before") <(echo "$now"); false; }
}
check machine.packages_as_found machine_as_found

echo "examples: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
