#!/usr/bin/env bash
# The simulator's benchmark: kasm51-sim against the ucsim simulator s51 on
# the same programs, side by side in one hyperfine run: the CRC loop, the
# sort and the BCD conversion of examples/ (made to start again where they
# stopped), a timer-interrupt program (bench/sim/timer_irq.asm) and a quiet
# loop, nothing ticking and EA clear (bench/sim/quiet.asm). Each
# simulator runs each program for the same number of instructions; the
# rate is instructions over the mean wall time (start-up included: a few
# milliseconds for both). See bench/README.md.
#
#   bench/sim.sh
#
# Environment: KASM51_BENCH_BUILD (build-bench), KASM51_SIM_STEPS
# (10000000 instructions a run), KASM51_SIM_RUNS (5), KASM51_SIM_BEFORE
# (the path of another kasm51-sim, an earlier build, run beside the two in
# the same hyperfine run and shown in a column of its own).
# Missing Debian packages (hyperfine, sdcc-ucsim, cmake, ninja-build, g++,
# python3) are installed when running as root; otherwise the script names
# them. Exit status: 0 when both targets are met on the mix (100 million
# instructions a second, 20 times s51's rate), 3 when one is missed, 1 on
# a failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}
steps=${KASM51_SIM_STEPS:-10000000}
before=${KASM51_SIM_BEFORE:-}
runs=${KASM51_SIM_RUNS:-5}
packages=(hyperfine sdcc-ucsim cmake ninja-build g++ python3)

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required "${packages[@]}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_STATIC=ON -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51 kasm51-hex kasm51-sim >/dev/null
work=$build/sim-work
rm -rf "$work"
mkdir -p "$work"
cd "$work"

programs=(crc16 sort bcd timer_irq quiet)
for name in crc16 sort bcd; do
  # The final loop jumps back to the start instead.
  sed 's/^done:   sjmp done$/done:   ljmp main/' "$root/examples/$name.asm" >"$name.asm"
  grep -q '^done:   ljmp main$' "$name.asm" || { echo "bench/sim.sh: $name.asm has no final loop" >&2; exit 1; }
done
cp "$root/bench/sim/timer_irq.asm" "$root/bench/sim/quiet.asm" .
commands=()
for name in "${programs[@]}"; do
  "$build/kasm51" "$name.asm" "$name.lst" "$name.obj" </dev/null >/dev/null
  [ ! -s "$name.err" ] || { cat "$name.err" >&2; exit 1; }
  "$build/kasm51-hex" "$name.obj" "$name.hex"
  printf 'file "%s"\nstep %d\nquit\n' "$work/$name.hex" "$steps" >"$name.s51"
  commands+=("$build/kasm51-sim $name.hex --steps $steps"
             "s51 -q -b -t 8051 -S in=/dev/null,out=/dev/null -C $name.s51")
  [ -z "$before" ] || commands+=("$before $name.hex --steps $steps")
done

hyperfine --style basic --warmup 1 --runs "$runs" -N --export-json times.json "${commands[@]}" >hyperfine.txt

python3 - "$steps" "${before:+1}" "${programs[@]}" <<'PYTHON'
import json, sys
steps = int(sys.argv[1])
with_before = sys.argv[2] == "1"
names = sys.argv[3:]
results = json.load(open("times.json"))["results"]
per = 3 if with_before else 2
total = {"kasm51-sim": 0.0, "s51": 0.0, "before": 0.0}
print("%-10s %16s %16s %8s" % ("program", "kasm51-sim", "s51", "ratio") + ("%16s" % "before" if with_before else ""))
for i, name in enumerate(names):
    mine, theirs = results[per * i]["mean"], results[per * i + 1]["mean"]
    total["kasm51-sim"] += mine
    total["s51"] += theirs
    line = "%-10s %10.1f M/s %10.1f M/s %7.1fx" % (name, steps / mine / 1e6, steps / theirs / 1e6, theirs / mine)
    if with_before:
        then = results[per * i + 2]["mean"]
        total["before"] += then
        line += "%12.1f M/s" % (steps / then / 1e6)
    print(line)
n = steps * len(names)
mine, theirs = n / total["kasm51-sim"], n / total["s51"]
line = "%-10s %10.1f M/s %10.1f M/s %7.1fx" % ("mix", mine / 1e6, theirs / 1e6, mine / theirs)
if with_before:
    line += "%12.1f M/s" % (n / total["before"] / 1e6)
print(line)
rate = {name: steps / results[per * i]["mean"] for i, name in enumerate(names)}
print("quiet loop %.1f M/s (target 290), timer interrupts %.1f M/s (target 250)" %
      (rate["quiet"] / 1e6, rate["timer_irq"] / 1e6))
ok = mine >= 100e6 and mine >= 20 * theirs
print("targets (100 M/s, 20x s51): " + ("met" if ok else "MISSED"))
sys.exit(0 if ok else 3)
PYTHON
