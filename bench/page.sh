#!/usr/bin/env bash
# The web page's benchmark: the 64 KB program of bench/run.sh assembled in
# the page in headless Chromium, from the request to the outputs in view.
# See the last section of bench/README.md.
#
#   bench/page.sh
#
# Environment: KASM51_BENCH_BUILD (build-bench), KASM51_BENCH_RUNS (30),
# KASM51_CHROMIUM (chromium on the PATH). Builds the page (scripts/web.sh)
# and kasm51; missing Debian packages (chromium, g++, cmake, ninja-build)
# are installed when running as root. Exit status: 0 when the target is
# met, 3 when it is missed, 1 on a failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}
runs=${KASM51_BENCH_RUNS:-30}

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required chromium g++ cmake ninja-build
chromium=${KASM51_CHROMIUM:-$(command -v chromium)}

"$root/scripts/web.sh" build >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51 >/dev/null
if [ ! -x "$build/gen_program" ] || [ "$root/bench/gen_program.cpp" -nt "$build/gen_program" ]; then
  c++ -std=c++20 -O2 -Wall -Wextra -o "$build/gen_program" "$root/bench/gen_program.cpp"
fi
mkdir -p "$build/page"
"$build/gen_program" kasm51 65535 >"$build/page/prog.asm"
node "$root/bench/page_bench.mjs" "${KASM51_WEB_BUILD:-$root/build-web}" "$chromium" \
  "$build/page/prog.asm" "$build/kasm51" "$runs"
