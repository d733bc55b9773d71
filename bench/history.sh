#!/usr/bin/env bash
# The machine's history measured (bench/history.cpp): on the CRC loop, the
# sort and the BCD conversion of examples/ (made to start again where they
# stopped), the timer-interrupt program and a loop that changes external
# RAM all the time (bench/history_xram.asm), the session's rate plainly,
# with each instruction's changes recorded and with the history kept, the
# history's bytes an instruction, and a step back's time. See
# bench/README.md.
#
#   bench/history.sh
#
# Environment: KASM51_BENCH_BUILD (build-bench), KASM51_HISTORY_STEPS
# (3000000 instructions a program), KASM51_HISTORY_BEFORE (another source
# tree, a build before, built the same way in its build-bench/: each
# program is measured with it too, by turns, in the same run).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}
steps=${KASM51_HISTORY_STEPS:-3000000}

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required cmake ninja-build g++

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51lib >/dev/null
work=$build/history-work
rm -rf "$work"
mkdir -p "$work"
c++ -std=c++20 -O2 -Wall -Wextra -I"$root/src" -o "$work/history" "$root/bench/history.cpp" \
  "$build/libkasm51lib.a" -pthread
before=${KASM51_HISTORY_BEFORE:-}
if [ -n "$before" ]; then
  cmake -S "$before" -B "$before/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_TESTS=OFF >/dev/null
  cmake --build "$before/build-bench" --target kasm51lib >/dev/null
  c++ -std=c++20 -O2 -Wall -Wextra -I"$before/src" -o "$work/history-before" "$root/bench/history.cpp" \
    "$before/build-bench/libkasm51lib.a" -pthread
fi
for name in crc16 sort bcd; do
  sed 's/^done:   sjmp done$/done:   ljmp main/' "$root/examples/$name.asm" >"$work/$name.asm"
  grep -q '^done:   ljmp main$' "$work/$name.asm" || { echo "bench/history.sh: $name.asm has no final loop" >&2; exit 1; }
done
cp "$root/bench/sim/timer_irq.asm" "$root/bench/history_xram.asm" "$work/"
for name in crc16 sort bcd timer_irq history_xram; do
  if [ -n "$before" ]; then
    echo "the build before:"
    "$work/history-before" "$work/$name.asm" "$steps"
    echo "this build:"
  fi
  "$work/history" "$work/$name.asm" "$steps"
done
