#!/usr/bin/env bash
# The VS Code extension (editors/vscode/): its npm packages, and the
# package itself, kasm51-VERSION.vsix, built from the language as
# kasm51-lsp answers it.
#
#   scripts/vscode.sh deps                      install the npm packages
#   scripts/vscode.sh package KASM51_LSP [OUT]  build the extension into OUT (build/vscode)
#
# ./build.sh vscode builds kasm51-lsp, then the package. The npm packages
# come from editors/vscode/package-lock.json (npm ci), installed again
# whenever the lockfile changes; nodejs and npm, when missing, are
# installed when running as root, otherwise the script names them.
# Without them the extension's test reports itself as skipped.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
here=$root/editors/vscode
# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"

npm_packages() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    ensure_packages required nodejs npm
  fi
  local stamp=$here/node_modules/.kasm51-package-lock.json
  if ! cmp -s "$here/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$here/package-lock.json" "$stamp"
  fi
}

case "${1:-}" in
  deps) npm_packages ;;
  package)
    lsp=${2:?usage: scripts/vscode.sh package KASM51_LSP [OUT]}
    npm_packages
    node "$here/build.mjs" "${3:-$root/build/vscode}" "$lsp"
    ;;
  *)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
