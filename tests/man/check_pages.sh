#!/bin/sh
# Formats each manual page given with groff and fails on any warning
# (man(7) misuse, unknown escapes, lines that cannot be broken).
# Exits 77 (skipped) when groff is not installed.
command -v groff >/dev/null || { echo "groff is not installed: skipped"; exit 77; }
status=0
for page in "$@"; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
exit $status
