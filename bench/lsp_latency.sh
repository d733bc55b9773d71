#!/usr/bin/env bash
# The language server's latency on the 64 KB benchmark program: the time
# from a didChange to its publishDiagnostics, as an editor's client sees
# it, the median of many changes. See the last section of bench/README.md.
#
#   bench/lsp_latency.sh        build, generate the program, measure
#
# Then what open documents cost (bench/lsp_memory.py).
#
# Environment: KASM51_BENCH_BUILD (build-bench), KASM51_BENCH_CHANGES (200),
# KASM51_BENCH_DOCUMENTS (300).
# Missing Debian packages (g++, cmake, ninja-build, nlohmann-json3-dev,
# python3) are installed when running as root; otherwise the script names
# them. Exit status: 0 when the median is within the target of 30 ms, 3
# when not, 1 on a failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}
changes=${KASM51_BENCH_CHANGES:-200}
target_ms=30
packages=(g++ cmake ninja-build nlohmann-json3-dev python3)

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required "${packages[@]}"

# The server as the README builds it (Release), without the test suite.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51-lsp >/dev/null
if [ ! -x "$build/gen_program" ] || [ "$root/bench/gen_program.cpp" -nt "$build/gen_program" ]; then
  c++ -std=c++20 -O2 -Wall -Wextra -o "$build/gen_program" "$root/bench/gen_program.cpp"
fi
work=$build/work-lsp
mkdir -p "$work"
"$build/gen_program" kasm51 65535 >"$work/prog.asm"

echo "== kasm51-lsp: didChange to publishDiagnostics on the 64 KB program"
out=$(python3 "$root/bench/lsp_latency.py" "$build/kasm51-lsp" "$work/prog.asm" "$changes")
echo "$out" | grep -v '^median_edit_ms'
median=$(echo "$out" | awk '/^median_edit_ms/ { print $2 }')
verdict=$(awk -v m="$median" -v t="$target_ms" 'BEGIN { print (m <= t) ? "met" : "MISSED" }')
echo "  median of the edits: $median ms, target <= $target_ms ms: $verdict"
echo "== kasm51-lsp: what open documents cost, ${KASM51_BENCH_DOCUMENTS:-300} copies of the program"
python3 "$root/bench/lsp_memory.py" "$build/kasm51-lsp" "$work/prog.asm" "${KASM51_BENCH_DOCUMENTS:-300}" |
  sed 's/^bytes_per_byte \(.*\)/  memory per byte of text: \1 bytes, target near 2/'
echo "  machine: $(nproc) cores, $(uname -sr)"
[ "$verdict" = met ] || exit 3
