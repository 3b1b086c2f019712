#!/usr/bin/env bash
# Checks the test command's promise to leave the machine as it found it: runs
# scripts/test.sh (with the arguments given) on a copy-on-write view of the
# whole machine, in which only the checkout's build/ is the real one, and lists
# every file the run created, changed or removed anywhere else (temporary
# files it removed again, and files opened for writing but left as they were,
# do not count). The machine itself is not touched: the
# run's writes outside build/ land in build/check-writes/upper. Needs root
# (a private mount namespace and overlayfs).
#   scripts/check-writes.sh [TEST.SH ARGUMENTS...]
# Prints the run, then one line per path ("created", "changed", "removed")
# and exits 1 when there is any, or with test.sh's status when it failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
audit=$root/build/check-writes
rm -rf "$audit"
mkdir -p "$audit/upper" "$audit/work" "$audit/root"

status=0
unshare --mount --propagation private bash -c '
  set -euo pipefail
  audit=$1 root=$2
  shift 2
  # The other file systems (/proc, /dev, /sys, the files the container binds) as they are.
  mapfile -t mounts < <(findmnt -rn -o TARGET | grep -v -e "^/$" -e "^$audit" | sort)
  mount -t overlay overlay -o "lowerdir=/,upperdir=$audit/upper,workdir=$audit/work" "$audit/root"
  for m in "${mounts[@]}"; do
    m=$(printf "%b" "$m")
    if [ -d "$m" ]; then mkdir -p "$audit/root$m"; else touch "$audit/root$m" 2>/dev/null || true; fi
    mount --rbind "$m" "$audit/root$m" 2>/dev/null || true
  done
  mount --bind "$root/build" "$audit/root$root/build"
  exec chroot "$audit/root" /bin/bash -c "cd \"\$0\" && exec bash scripts/test.sh \"\$@\"" "$root" "$@"
' check-writes "$audit" "$root" "$@" || status=$?

# What the run left in the upper layer: new and changed files, new folders,
# removals (whiteouts). Folders copied up only because something below them
# changed are not listed for themselves.
found=$(cd "$audit/upper" && find . -mindepth 1 \( -type c -printf 'removed /%P\n' \) -o \
  \( -type d -printf '%P\n' \) -o -printf 'file %P\n' | while read -r kind path; do
    case $kind in
      removed) echo "removed $path" ;;
      file)
        if [ ! -e "/$path" ] && [ ! -L "/$path" ]; then
          echo "created /$path"
        elif ! cmp -s "/$path" "$path" || [ "$(stat -c %a.%Y "/$path")" != "$(stat -c %a.%Y "$path")" ]; then
          echo "changed /$path"
        fi ;;  # else only opened for writing (overlayfs copies such a file up), unchanged
      *) [ -e "/$kind" ] || echo "created /$kind/" ;;
    esac
  done | sort)
echo
if [ -n "$found" ]; then
  echo "written outside build/:"
  echo "$found"
  [ "$status" -ne 0 ] || status=1
else
  echo "nothing written outside build/"
fi
exit "$status"
