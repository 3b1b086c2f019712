#!/usr/bin/env bash
# The dumper's benchmark (not a test): a large program dumped to /dev/null
# against the library's own read of it, time and peak memory; and scan's
# throughput on a folder of many small files.
#   scripts/bench-dump.sh [MEGABYTES [FILES]]     defaults: 200 MB, 10000 files
# Needs the linux preset built (it builds the two targets it uses).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
megabytes=${1:-200}
count=${2:-10000}
python=/usr/bin/python3
cmake --preset linux >/dev/null
cmake --build --preset linux --target quorvane quorvane-dump >/dev/null
dump=$root/build/linux/bin/quorvane-dump
library=$root/build/linux/bin/libquorvane.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program of three-record blocks (branch, neutral, closing; five bytes
# each, one entry each), then the block-ending record.
PYTHONPATH=$root/tests/dump "$python" - "$work/big.program.bin" "$megabytes" <<'PY'
import sys, files
block = files.record(0) + files.record(6) + files.record(70)
n = int(sys.argv[2]) * 1000 * 1000 // len(block)
with open(sys.argv[1], "wb") as f:
    f.write(files.program([block * n, files.record(56)]))
PY
cat > "$work/read.py" <<'PY'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.GetLadderData.restype = ctypes.c_void_p
lib.GetLadderData.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32)]
n = ctypes.c_int32(0)
if len(sys.argv) > 2:
    assert lib.GetLadderData(sys.argv[2].encode(), ctypes.byref(n))
PY

measure() {  # label, command...: prints seconds and peak resident memory
  local label=$1
  shift
  /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1 || true
  printf '%-38s %8s s %10s KB\n' "$label" $(cat "$work/time")
}
size=$(stat -c %s "$work/big.program.bin")
echo "program file: $size bytes"
measure "python alone (baseline)" "$python" "$work/read.py" "$library"
measure "library: GetLadderData (python)" "$python" "$work/read.py" "$library" "$work/big.program.bin"
measure "quorvane-dump program" "$dump" program "$work/big.program.bin"
measure "quorvane-dump --json program" "$dump" --json program "$work/big.program.bin"
measure "quorvane-dump program --records all" "$dump" program --records all "$work/big.program.bin"
measure "quorvane-dump blocks" "$dump" blocks "$work/big.program.bin"
rm -f "$work/big.program.bin"

# A folder tree of small files of all three kinds, some of them refused.
PYTHONPATH=$root/tests/dump "$python" - "$work/archive" "$count" <<'PY'
import os, random, sys, files
rng = random.Random(7)
root, count = sys.argv[1], int(sys.argv[2])
makers = [("program", lambda: files.random_program(rng, rng.randint(1, 20))),
          ("comment", lambda: files.random_comment(rng)),
          ("parameter", lambda: files.random_parameter(rng))]
for i in range(count):
    kind, make = makers[i % 3]
    folder = os.path.join(root, "project%04d" % (i // 30))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.%s.bin" % (i, kind)), "wb") as f:
        f.write(make())
PY
echo "scan: $count files, $(du -sk "$work/archive" | cut -f1) KB"
"$dump" scan --json "$work/archive" > "$work/whole.jsonl" || true
bytes=$(find "$work/archive" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
timed() {  # label, scan arguments...: wall time, files/s and MB/s over the whole archive
  local label=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$dump" scan "$@" "$work/archive" >/dev/null || true
  end=$(date +%s.%N)
  "$python" -c "import sys; t = float(sys.argv[2]) - float(sys.argv[1]); n, b = int(sys.argv[3]), int(sys.argv[4]); print('%-22s %6.2f s  %8.0f files/s  %7.1f MB/s' % (sys.argv[5], t, n / t, b / t / 1e6))" "$start" "$end" "$count" "$bytes" "$label"
}
for jobs in 1 2 4 0; do
  timed "scan -j $([ "$jobs" = 0 ] && echo all || echo "$jobs")" -j "$jobs"
done
timed "scan --json" --json
timed "scan --json --resume" --json --resume "$work/whole.jsonl"
