#!/usr/bin/env bash
# The page's file server (CTest web_server): web/serve.mjs under node's test
# runner (tests/web/serve_test.mjs), with the npm packages of
# web/package-lock.json (scripts/web.sh deps). Skipped (exit 77) without
# node and npm.
set -euo pipefail
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node or npm is not installed (Debian packages nodejs, npm): skipped"
  exit 77
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/web.sh" deps >/dev/null
exec node --test "$root/tests/web/serve_test.mjs"
