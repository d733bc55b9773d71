#!/usr/bin/env bash
# The page's logic analyzer measured (bench/analyzer.cpp): on the CRC loop
# of examples/ (made to start again where it stops: no pin changes), the
# timer-interrupt program of bench/sim/, a loop sending bytes as fast as the
# serial port can (P1.0 toggled at each) and a loop toggling P1.0 as fast
# as it can, the session's rate plainly, with a VCD trace (kasm51-sim --vcd) and
# recording (the page's analyzer), by turns in one run; the changes kept,
# a window's time and the VCD export's. See bench/README.md.
#
#   bench/analyzer.sh
#
# Environment: KASM51_BENCH_BUILD (build-bench), KASM51_ANALYZER_STEPS
# (5000000 instructions a program).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}
steps=${KASM51_ANALYZER_STEPS:-5000000}

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required cmake ninja-build g++

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51lib >/dev/null
work=$build/analyzer-work
rm -rf "$work"
mkdir -p "$work"
c++ -std=c++20 -O2 -Wall -Wextra -I"$root/src" -I"$root/src/frontends/web" -o "$work/analyzer" \
  "$root/bench/analyzer.cpp" "$root/src/frontends/web/web_analyzer.cpp" "$build/libkasm51lib.a" -pthread
sed 's/^done:   sjmp done$/done:   ljmp main/' "$root/examples/crc16.asm" >"$work/crc16.asm"
grep -q '^done:   ljmp main$' "$work/crc16.asm" || { echo "bench/analyzer.sh: crc16.asm has no final loop" >&2; exit 1; }
cp "$root/bench/sim/timer_irq.asm" "$work/"
printf '\torg\t0\n\tmov\tscon, #40h\n\tmov\ttmod, #20h\n\tmov\tth1, #0ffh\n\tsetb\ttr1\nloop:\tmov\tsbuf, a\n\tcpl\tp1.0\n\tjnb\tti, $\n\tclr\tti\n\tinc\ta\n\tsjmp\tloop\n\tend\n' >"$work/serial.asm"
printf '\torg\t0\nloop:\tcpl\tp1.0\n\tsjmp\tloop\n\tend\n' >"$work/toggle.asm"
for name in crc16 timer_irq serial toggle; do
  "$work/analyzer" "$work/$name.asm" "$steps"
done
