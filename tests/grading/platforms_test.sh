#!/usr/bin/env bash
# The grading set-ups of docs/GRADING.md, end to end on a shipped exercise
# (binary to BCD) with its reference solution and its faulty variant, and
# on the LCD exercise with a board file beside it:
#  - a repository-based classroom: a student's repository laid out as the
#    docs say, the workflow's grading step (.grading/grade.sh) run from its
#    top; its exit status and the JUnit report it leaves;
#  - a container-based course platform: the /autograder folder laid out as
#    the platform lays it out, run_autograder run; the results file read
#    back (score, each test's points and visibility), also for a missing
#    submission and for an exercise that cannot be read.
#
# Usage: platforms_test.sh KASM51_SIM
set -uo pipefail

sim=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
# shellcheck source=tests/script_lib.sh
. "$here/../script_lib.sh"
require_tools python3 python3
make_work grading
export KASM51_SIM=$sim

# ---- the classroom ----
repo=$work/repo
mkdir -p "$repo/.grading" "$repo/.github/workflows"
cp "$root/docs/classroom/grade.yml" "$repo/.github/workflows/"
cp "$root/docs/classroom/grade.sh" "$root/examples/exercises/bcd.toml" "$root/examples/exercises/bcd_starter.asm" \
  "$repo/.grading/"
grep -q 'run: sh .grading/grade.sh' "$repo/.github/workflows/grade.yml" || fail "the workflow does not run .grading/grade.sh"

classroom() {  # classroom SOLUTION WANT_STATUS WANT_FAILURES
  cp "$1" "$repo/solution.asm"
  (cd "$repo" && sh .grading/grade.sh >grade.log 2>&1)
  local rc=$?
  [ "$rc" = "$2" ] || { fail "classroom $(basename "$1"): status $rc, not $2"; cat "$repo/grade.log" >&2; }
  local failures
  failures=$(python3 -c '
import sys, xml.etree.ElementTree as ET
suites = ET.parse(sys.argv[1]).getroot()
print(suites.get("failures"), len(suites.findall("testsuite/testcase")))' "$repo/grades.xml") ||
    fail "classroom $(basename "$1"): grades.xml is no XML"
  [ "$failures" = "$3 6" ] || fail "classroom $(basename "$1"): failures and testcases '$failures', not '$3 6'"
}
classroom "$root/examples/exercises/bcd_solution.asm" 0 0
classroom "$here/../exercises/bcd_faulty.asm" 1 2
grep -q "total 3/6" "$repo/grade.log" || fail "classroom: the log has no total 3/6"

# ---- the course platform ----
ag=$work/autograder
mkdir -p "$ag/source" "$ag/submission"
cp "$root/docs/classroom/run_autograder" "$root/docs/classroom/setup.sh" "$root/examples/exercises/bcd.toml" \
  "$root/examples/exercises/bcd_starter.asm" "$ag/source/"

platform() {  # platform WANT_SCORE WANT_TESTS_SCORES
  AUTOGRADER_ROOT=$ag sh "$ag/source/run_autograder" >"$work/ag.log" 2>&1 ||
    { fail "run_autograder failed"; cat "$work/ag.log" >&2; }
  local got
  got=$(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
print(r["score"], r.get("max_score"), " ".join("%s:%s/%s:%s" % (t["name"].split()[0], t["score"], t["max_score"], t["visibility"][0]) for t in r["tests"]))' \
    "$ag/results/results.json") || fail "results.json cannot be read"
  [ "$got" = "$1" ] || fail "platform: '$got', not '$1'"
}
cp "$root/examples/exercises/bcd_solution.asm" "$ag/submission/solution.asm"
platform "6 6 limits:0/0:v forty-two:1/1:v two:1/1:v zero:1/1:v below:1/1:h one:2/2:h"
cp "$here/../exercises/bcd_faulty.asm" "$ag/submission/solution.asm"
platform "3 6 limits:0/0:v forty-two:1/1:v two:0/1:v zero:1/1:v below:1/1:h one:0/2:h"
rm "$ag/submission/solution.asm"
platform "0 6 limits:0/0:v forty-two:0/1:v two:0/1:v zero:0/1:v below:0/1:h one:0/2:h"
# An exercise on a board of its own: the board file beside the exercise,
# named so that it comes after it, is not taken for the exercise.
board_ag=$work/board_autograder
mkdir -p "$board_ag/source" "$board_ag/submission"
cp "$root/docs/classroom/run_autograder" "$root/examples/exercises/lcd_message_starter.asm" "$board_ag/source/"
sed 's/^board = "default"/board = "wiring.toml"/' "$root/examples/exercises/lcd_message.toml" >"$board_ag/source/lcd.toml"
printf '[[part]]\ntype = "lcd"\nrs = "P3.5"\nrw = "P3.6"\ne = "P3.7"\ndata = ["P2.4", "P2.5", "P2.6", "P2.7"]\n' \
  >"$board_ag/source/wiring.toml"
cp "$root/examples/exercises/lcd_message_solution.asm" "$board_ag/submission/solution.asm"
AUTOGRADER_ROOT=$board_ag sh "$board_ag/source/run_autograder" >"$work/board_ag.log" 2>&1 ||
  { fail "run_autograder failed on an exercise with a board file"; cat "$work/board_ag.log" >&2; }
grep -q '"score": 6,' "$board_ag/results/results.json" ||
  { fail "the board exercise's solution does not score 6"; cat "$board_ag/results/results.json" >&2; }
cp -r "$board_ag/source" "$repo/.grading-board"
cp "$here/../../docs/classroom/grade.sh" "$repo/.grading-board/"
rm -f "$repo/.grading-board/run_autograder"
cp "$here/../exercises/lcd_message_faulty.asm" "$repo/solution.asm"
(cd "$repo" && sh .grading-board/grade.sh >board.log 2>&1)
rc=$?
[ "$rc" = 1 ] || { fail "classroom, board exercise: status $rc, not 1"; cat "$repo/board.log" >&2; }
grep -q "total 3/6" "$repo/board.log" || { fail "classroom, board exercise: no total 3/6"; cat "$repo/board.log" >&2; }

# An exercise that cannot be read: a results file saying so, and a failure.
printf '[exercise]\n' >"$ag/source/bcd.toml"
if AUTOGRADER_ROOT=$ag sh "$ag/source/run_autograder" >"$work/ag.log" 2>&1; then
  fail "run_autograder succeeded on a broken exercise"
fi
grep -q '"score": 0' "$ag/results/results.json" || fail "no results file for a broken exercise"

exit $status
