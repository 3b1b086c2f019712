#!/usr/bin/env bash
# Takes the README's pictures of the report: the block map of the bundled
# conveyor sample, as the browser tests draw it, into docs/report-blocks.png,
# and two revisions of a program side by side into docs/report-diff.png.
#   scripts/screenshot.sh        (after a Linux build: cmake --build --preset linux)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/browser-setup.sh
QUORVANE_DUMP=build/linux/bin/quorvane-dump QUORVANE_SAMPLES=samples QUORVANE_SCREENSHOT="$PWD/docs/report-blocks.png" \
  node --test --test-name-pattern="picture" build/browser/report.test.mjs >/dev/null
QUORVANE_DUMP=build/linux/bin/quorvane-dump QUORVANE_COMPARE_SCREENSHOT="$PWD/docs/report-diff.png" \
  node --test --test-name-pattern="file input" build/browser/compare.test.mjs >/dev/null
echo "docs/report-blocks.png: $(wc -c < docs/report-blocks.png) bytes"
echo "docs/report-diff.png: $(wc -c < docs/report-diff.png) bytes"
