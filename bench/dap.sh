#!/usr/bin/env bash
# The debug adapter's benchmark (bench/dap.mjs): a step's round trip and a
# continue to a breakpoint with and without the history, beside
# kasm51-sim on the same program. See bench/README.md.
#
#   bench/dap.sh
#
# Environment: KASM51_BENCH_BUILD (build-bench).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required cmake ninja-build g++ nlohmann-json3-dev
"$root/scripts/dap.sh" deps
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51-dap kasm51-sim >/dev/null
work=$build/dap-work
rm -rf "$work"
mkdir -p "$work"
node "$root/bench/dap.mjs" "$build/kasm51-dap" "$build/kasm51-sim" "$work"
