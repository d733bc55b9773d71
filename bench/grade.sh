#!/usr/bin/env bash
# The grader's benchmark: a class of 200 submissions of an exercise of ten
# tests (bench/grade/class.toml, the bubble sort of examples/exercises),
# graded by one kasm51-sim --test on one core, timed by hyperfine; beside
# it in the same run a class of 200 of the exercise on the board (the
# message on the LCD of examples/exercises, five tests). The
# class mixes the reference solution, the faulty one (a pass too few) and
# a program that loops forever (each of its tests spends its whole
# budget), each made a submission of its own by a comment. There is no
# other grader of 8051 exercises to run beside it: the target is the
# issue's, under 10 seconds for the class. See bench/README.md.
#
#   bench/grade.sh
#
# Environment: KASM51_BENCH_BUILD (build-bench), KASM51_GRADE_RUNS (5).
# Missing Debian packages (hyperfine, cmake, ninja-build, g++, python3) are
# installed when running as root; otherwise the script names them. Exit
# status: 0 when the target is met, 3 when it is missed, 1 on a failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BENCH_BUILD:-$root/build-bench}
runs=${KASM51_GRADE_RUNS:-5}
packages=(hyperfine cmake ninja-build g++ python3 libtomlplusplus-dev nlohmann-json3-dev)

# shellcheck source=scripts/packages.sh
. "$root/scripts/packages.sh"
ensure_packages required "${packages[@]}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKASM51_STATIC=ON -DKASM51_TESTS=OFF >/dev/null
cmake --build "$build" --target kasm51-sim >/dev/null
work=$build/grade-work
rm -rf "$work"
mkdir -p "$work/class"
cd "$work"
cp "$root/bench/grade/class.toml" .
for i in $(seq 1 200); do
  case $((i % 4)) in
    0) program=$root/tests/exercises/bubble_sort_faulty.asm ;;
    1) program=$root/bench/grade/forever.asm ;;
    *) program=$root/examples/exercises/bubble_sort_solution.asm ;;
  esac
  { printf '; submission %d\n' "$i"; cat "$program"; } >"class/s$i.asm"
done
command="taskset -c 0 $build/kasm51-sim --test class.toml $(printf 'class/s%d.asm ' $(seq 1 200))--seed 1 --csv grades.csv"
# The class on the board: the LCD's reference solution, its faulty variant
# and the program that loops forever (each test spends its 200000 cycles).
mkdir -p board
cp "$root/examples/exercises/lcd_message.toml" "$root/examples/exercises/lcd_message_starter.asm" board/
for i in $(seq 1 200); do
  case $((i % 4)) in
    0) program=$root/tests/exercises/lcd_message_faulty.asm ;;
    1) program=$root/bench/grade/forever.asm ;;
    *) program=$root/examples/exercises/lcd_message_solution.asm ;;
  esac
  { printf '; submission %d\n' "$i"; cat "$program"; } >"board/s$i.asm"
done
board_command="taskset -c 0 $build/kasm51-sim --test board/lcd_message.toml $(printf 'board/s%d.asm ' $(seq 1 200))--seed 1 --csv board-grades.csv"
# The exit status is 1: some submissions fail. Anything else is a fault.
set +e
$command >report.txt
rc=$?
$board_command >board-report.txt
board_rc=$?
set -e
[ "$rc" = 1 ] && [ "$board_rc" = 1 ] ||
  { echo "bench/grade.sh: the gradings ended with status $rc and $board_rc" >&2; exit 1; }
[ "$(wc -l <grades.csv)" = 201 ] && [ "$(wc -l <board-grades.csv)" = 201 ] ||
  { echo "bench/grade.sh: a grades file lacks rows" >&2; exit 1; }
hyperfine --style basic --warmup 1 --runs "$runs" -N -i --export-json times.json "$command" "$board_command" \
  >hyperfine.txt

python3 - <<'PYTHON'
import json, sys
results = json.load(open("times.json"))["results"]
met = True
for r, what in zip(results, ("200 submissions x 10 tests", "200 submissions x 5 tests on the board")):
    mean = r["mean"]
    print("grading %s on one core: %.3f s (+- %.3f), %.2f ms a submission" %
          (what, mean, r["stddev"], mean / 200 * 1000))
    met = met and mean < 10
print("target: under 10 s a class:", "met" if met else "MISSED")
sys.exit(0 if met else 3)
PYTHON
