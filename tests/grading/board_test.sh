#!/usr/bin/env bash
# The exercise on the board (a message on the LCD) graded from a shell:
# the reference solution and the faulty variant that writes the LCD while
# it is busy, every report (the person's, JUnit, CSV, the results file)
# and the exit status compared exactly with tests/grading/board/; and a
# board file with a fault beside an exercise, refused with its line.
#
# Usage: board_test.sh KASM51_SIM
set -uo pipefail

sim=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
want=$here/board
# shellcheck source=tests/script_lib.sh
. "$here/../script_lib.sh"
make_work grading-board
cd "$work" || exit 1
cp "$root/examples/exercises/lcd_message.toml" "$root/examples/exercises/lcd_message_starter.asm" .
cp "$root/examples/exercises/lcd_message_solution.asm" solution.asm
cp "$here/../exercises/lcd_message_faulty.asm" faulty.asm

: >empty
check "both graded" 1 "$want/report.txt" empty -- \
  "$sim" --test lcd_message.toml solution.asm faulty.asm --seed 7 --junit junit.xml --csv grades.csv
cmp -s junit.xml "$want/junit.xml" || { fail "junit.xml differs"; diff "$want/junit.xml" junit.xml >&2; }
cmp -s grades.csv "$want/grades.csv" || { fail "grades.csv differs"; diff "$want/grades.csv" grades.csv >&2; }
"$sim" --test lcd_message.toml faulty.asm --seed 7 --results-json results.json >/dev/null
cmp -s results.json "$want/results.json" || { fail "results.json differs"; diff "$want/results.json" results.json >&2; }

# A board file with a fault: the exercise refused at the board file's line.
sed 's/^board = "default"/board = "wiring.toml"/' lcd_message.toml >wired.toml
printf '[[part]]\ntype = "lcd"\nrs = "P3.5"\ne = "P3.9"\n' >wiring.toml
printf 'kasm51-sim: ./wiring.toml:4: e: a pin is named as "P1.0", not "P3.9"\n' >refused.err
: >refused.out
check "a board file with a fault" 2 refused.out refused.err -- "$sim" --test ./wired.toml solution.asm

exit $status
