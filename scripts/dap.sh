#!/usr/bin/env bash
# The debug adapter's protocol test (tests/dap/) needs node and the npm
# packages of tests/dap/package-lock.json (npm ci), installed again
# whenever the lockfile changes.
#
#   scripts/dap.sh deps      install them
#
# nodejs and npm, when missing, are installed when running as root;
# otherwise the script names them. Without them the test reports itself
# as skipped.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"

dap_packages() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    ensure_packages required nodejs npm
  fi
  local stamp=$root/tests/dap/node_modules/.kasm51-package-lock.json
  if ! cmp -s "$root/tests/dap/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$root/tests/dap" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$root/tests/dap/package-lock.json" "$stamp"
  fi
}

case "${1:-}" in
  deps) dap_packages ;;
  *)
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
