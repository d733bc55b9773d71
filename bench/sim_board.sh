#!/usr/bin/env bash
# The simulator with a board: kasm51-sim with the default board attached
# against the bare machine, side by side in one hyperfine run, on the
# programs of bench/sim.sh (the CRC loop, the sort and the BCD conversion
# of examples/ made to start again where they stopped, and
# bench/sim/timer_irq.asm) and the 7-segment counter of examples/
# (multiplexing its digits without end). Each runs for the same number of
# instructions; the rate is instructions over the mean wall time. See
# bench/README.md.
#
#   bench/sim_board.sh
#
# Environment: KASM51_BENCH_BUILD (build-bench), KASM51_SIM_STEPS
# (10000000 instructions a run), KASM51_SIM_RUNS (5), KASM51_SIM_BEFORE
# (the path of another kasm51-sim, an earlier build, run bare and with the
# board beside the two in the same hyperfine run, in columns of its own).
# Missing Debian packages (hyperfine, cmake, ninja-build, g++, python3) are
# installed when running as root; otherwise the script names them. Exit
# status: 0 when the target is met on the mix (150 million instructions a
# second with the board), 3 when it is missed, 1 on a failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}
steps=${KASM51_SIM_STEPS:-10000000}
runs=${KASM51_SIM_RUNS:-5}
before=${KASM51_SIM_BEFORE:-}
packages=(hyperfine cmake ninja-build g++ python3)

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required "${packages[@]}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_STATIC=ON -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51 kasm51-hex kasm51-sim >/dev/null
work=$build/sim-board-work
rm -rf "$work"
mkdir -p "$work"
cd "$work"

programs=(crc16 sort bcd timer_irq counter)
for name in crc16 sort bcd; do
  sed 's/^done:   sjmp done$/done:   ljmp main/' "$root/examples/$name.asm" >"$name.asm"
  grep -q '^done:   ljmp main$' "$name.asm" || { echo "bench/sim_board.sh: $name.asm has no final loop" >&2; exit 1; }
done
# The counter counts again from 0000 instead of stopping.
sed 's/^done:   sjmp    done$/done:   ljmp    0/' "$root/examples/counter.asm" >counter.asm
grep -q '^done:   ljmp    0$' counter.asm || { echo "bench/sim_board.sh: counter.asm has no final loop" >&2; exit 1; }
cp "$root/bench/sim/timer_irq.asm" .
commands=()
for name in "${programs[@]}"; do
  "$build/kasm51" "$name.asm" "$name.lst" "$name.obj" </dev/null >/dev/null
  [ ! -s "$name.err" ] || { cat "$name.err" >&2; exit 1; }
  "$build/kasm51-hex" "$name.obj" "$name.hex"
  commands+=("$build/kasm51-sim $name.hex --steps $steps --serial-out /dev/null"
             "$build/kasm51-sim $name.hex --steps $steps --serial-out /dev/null --board default")
  [ -z "$before" ] || commands+=("$before $name.hex --steps $steps --serial-out /dev/null"
                                 "$before $name.hex --steps $steps --serial-out /dev/null --board default")
done

hyperfine --style basic --warmup 1 --runs "$runs" -N --export-json times.json "${commands[@]}" >hyperfine.txt

python3 - "$steps" "${before:+1}" "${programs[@]}" <<'PYTHON'
import json, sys
steps = int(sys.argv[1])
with_before = sys.argv[2] == "1"
names = sys.argv[3:]
results = json.load(open("times.json"))["results"]
per = 4 if with_before else 2
total = [0.0] * per
head = "%-10s %16s %16s %11s" % ("program", "bare", "default board", "board/bare")
if with_before:
    head += "%16s %16s" % ("bare before", "board before")
print(head)
for i, name in enumerate(names):
    means = [results[per * i + k]["mean"] for k in range(per)]
    total = [t + m for t, m in zip(total, means)]
    line = "%-10s %10.1f M/s %10.1f M/s %10.2fx" % (name, steps / means[0] / 1e6, steps / means[1] / 1e6,
                                                   means[0] / means[1])
    if with_before:
        line += "%12.1f M/s %12.1f M/s" % (steps / means[2] / 1e6, steps / means[3] / 1e6)
    print(line)
n = steps * len(names)
bare, board = n / total[0], n / total[1]
line = "%-10s %10.1f M/s %10.1f M/s %10.2fx" % ("mix", bare / 1e6, board / 1e6, board / bare)
if with_before:
    line += "%12.1f M/s %12.1f M/s" % (n / total[2] / 1e6, n / total[3] / 1e6)
print(line)
ok = board >= 150e6
print("target (150 M/s with the default board): " + ("met" if ok else "MISSED"))
sys.exit(0 if ok else 3)
PYTHON
