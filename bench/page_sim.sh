#!/usr/bin/env bash
# The simulator's speed in the web page: a mix of the examples run by
# window.kasm51.simulate in headless Chromium (the simulator compiled to
# WebAssembly, in the page's worker), against the target of 30 million
# instructions a second, and with the default board on the pins against
# the target of 50 million. See the section on it in bench/README.md.
#
#   bench/page_sim.sh
#
# Environment: KASM51_BENCH_BUILD (build-bench), KASM51_BENCH_STEPS
# (50000000 instructions of each program), KASM51_BENCH_ROUNDS (1: runs of
# each program, in the page and natively by turns; the medians are shown),
# KASM51_CHROMIUM (chromium on the
# PATH). Builds the page (scripts/web.sh) and kasm51-sim; missing Debian
# packages are installed when running as root. Exit status: 0 when the
# targets are met, 3 when one is missed, 1 on a failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required chromium g++ cmake ninja-build
chromium=${KASM51_CHROMIUM:-$(command -v chromium)}

"$root/scripts/web.sh" build >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51-sim >/dev/null
node "$root/bench/page_sim.mjs" "${KASM51_WEB_BUILD:-$root/build-web}" "$chromium" \
  "$build/kasm51-sim" "${KASM51_BENCH_STEPS:-50000000}" "${KASM51_BENCH_ROUNDS:-1}"
