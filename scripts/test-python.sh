#!/usr/bin/env bash
# Runs the Python package's tests against the Linux build (build/linux): its
# library and its dumper. Debian's Python and pytest; nothing from a package index.
#   scripts/test-python.sh [--counts FILE]
# With --counts, writes "passed failed skipped" to FILE for the caller's totals.
# Fails when pytest fails, finds no tests (its exit code 5) or reports none run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
counts=""
[ "${1:-}" = --counts ] && counts=$2

python=/usr/bin/python3
library=$root/build/linux/bin/libquorvane.so
dumper=$root/build/linux/bin/quorvane-dump
for f in "$library" "$dumper"; do
  [ -f "$f" ] || { echo "no $f: build the linux preset first"; exit 1; }
done

# The tests install the package from python/ with pip: setuptools' build and
# egg-info folders go below build/, not beside the sources.
setuptools=$root/build/python-setuptools
mkdir -p "$setuptools"
printf '[build]\nbuild_base = %s\n[egg_info]\negg_base = %s\n' "$setuptools/build" "$setuptools" >"$setuptools/setup.cfg"
export DIST_EXTRA_CONFIG=${DIST_EXTRA_CONFIG:-$setuptools/setup.cfg}

report=$root/build/python-tests.xml
rm -f "$report"
rc=0
QUORVANE_LIBRARY=$library QUORVANE_DUMP=$dumper PYTHONDONTWRITEBYTECODE=1 \
  "$python" -m pytest -q -p no:cacheprovider --basetemp="$root/build/python-tests" --junitxml="$report" \
    "$root/python/tests" || rc=$?

# Counts from pytest's own report: tests, failures + errors, skipped.
read -r total bad skipped < <("$python" - "$report" <<'PY' 2>/dev/null || echo "0 0 0"
import sys, xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[1]).getroot()
suite = suite.find("testsuite") if suite.tag == "testsuites" else suite
tests, bad = int(suite.get("tests")), int(suite.get("failures")) + int(suite.get("errors"))
print(tests, bad, int(suite.get("skipped")))
PY
)
passed=$((total - bad - skipped))
if [ "$rc" -eq 5 ] || [ "$total" -eq 0 ]; then
  echo "pytest ran no tests"
  rc=1 bad=$((bad + 1))
fi
[ "$rc" -eq 0 ] || [ "$bad" -gt 0 ] || bad=1  # a failure pytest did not count (an internal error)
echo "python: $passed passed, $bad failed, $skipped skipped"
[ -z "$counts" ] || echo "$passed $bad $skipped" > "$counts"
exit "$rc"
