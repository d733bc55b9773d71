#!/bin/sh
# The debug adapter's protocol test under CTest: skipped (77) without node
# or without the npm packages (scripts/dap.sh deps installs them).
#   tests/dap/run.sh KASM51_DAP
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null; then
  echo "node is not installed: skipped"
  exit 77
fi
if [ ! -d "$here/node_modules/@vscode/debugadapter-testsupport" ]; then
  echo "the npm packages of tests/dap are not installed (scripts/dap.sh deps): skipped"
  exit 77
fi
KASM51_DAP=$1 exec node --test "$here/dap_test.js" "$here/dap_board_test.js"
