#!/bin/sh
# Grades the student's solution by the exercise beside this script, from
# the top of the repository: the report for a person on standard output
# (the workflow's log), the JUnit report in grades.xml. Exit status 0 with
# full marks, 1 when a test fails, 2 when a file cannot be read.
#   KASM51_SIM  the grader (default: kasm51-sim on the PATH)
#   EXERCISE    the exercise file (default: the .toml beside this script
#               with an [exercise] table; a board file may lie beside it)
#   SUBMISSION  the student's program (default: solution.asm)
set -u
here=$(dirname "$0")
sim=${KASM51_SIM:-kasm51-sim}
if [ -z "${EXERCISE:-}" ]; then
  for f in "$here"/*.toml; do
    if [ -z "${EXERCISE:-}" ] || grep -q '^\[exercise\]' "$f"; then EXERCISE=$f; fi
  done
fi
exec "$sim" --test "$EXERCISE" "${SUBMISSION:-solution.asm}" --junit grades.xml
