#!/bin/sh
# The VS Code extension's tests under CTest: builds the extension from the
# language server's answer (build.mjs), packages it, and runs test/*.test.js
# with node's test runner. Skipped (77) without node or without the npm
# packages (scripts/vscode.sh deps installs them).
#   editors/vscode/test/run.sh KASM51_LSP KASM51_DAP OUT_DIR
here=$(cd "${0%/*}/.." && pwd)
if ! command -v node >/dev/null; then
  echo "node is not installed: skipped"
  exit 77
fi
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "node $(node --version) is older than 20, which vsce needs: skipped"
  exit 77
fi
# Every package of package.json, each where npm ci puts it.
missing=$(cd "$here" && node -e '
  const p = require("./package.json");
  const names = Object.keys({ ...p.dependencies, ...p.devDependencies });
  console.log(names.filter((n) => !require("node:fs").existsSync(`node_modules/${n}/package.json`)).join(" "));')
if [ -n "$missing" ]; then
  echo "the npm packages of editors/vscode are not installed ($missing; scripts/vscode.sh deps): skipped"
  exit 77
fi
lsp=$1 dap=$2 out=$3
mkdir -p "$out"
node "$here/build.mjs" "$out" "$lsp" >"$out.build.log" 2>&1 || { cat "$out.build.log"; exit 1; }
# The programs are found on the PATH, as the extension's default settings name them.
PATH="$(dirname "$lsp"):$(dirname "$dap"):$PATH" KASM51_LSP=$lsp KASM51_DAP=$dap KASM51_VSCODE_OUT=$out \
  exec node --test "$here"/test/*.test.js
