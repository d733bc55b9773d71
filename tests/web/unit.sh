#!/usr/bin/env bash
# The page's plain logic under node's own test runner (CTest web_unit):
# the records, marks, names and memory zoom, the editor's keys on a line,
# the print view's sheets, the hover's Markdown, the share link, the terminal's
# bytes kept for Step back and the back buttons' offer. Skipped
# (exit 77) when node is missing.
set -euo pipefail
if ! command -v node >/dev/null; then
  echo "node is not installed (Debian package nodejs): skipped"
  exit 77
fi
cd "$(dirname "$0")/unit"
exec node --test ./*.test.mjs
