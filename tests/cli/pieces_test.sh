#!/usr/bin/env bash
# The passes in pieces never do worse than the serial passes, on the
# benchmark's 64 KB program run from a shell (kasm51 against kasm51_serial,
# the same program with both passes serial):
#  - under a file-size limit that the finished outputs fit under, with a
#    pass-2-only error late in the program, the run ends as the serial one
#    does: its status, console text and files (no SIGXFSZ: nothing is ever
#    written past what the serial passes write);
#  - a run killed at any moment leaves a prefix of the finished listing and
#    object file (or empty files), never more;
#  - under address-space limits that the serial passes fit in, the passes
#    in pieces fit too, with the same outputs, and no allocation failure
#    shows as an error or an exception;
#  - on four times the program, the passes in pieces take at most 1.5
#    times the peak resident memory of the serial passes (kasm51 itself
#    on one processor, where it has no helpers; the median of three runs
#    each).
# The last two are left out when the fourth argument is "off": a
# sanitizer build, whose runtime reserves far more address space than any
# limit tried, and whose memory is mostly its own.
#
# Usage: pieces_test.sh KASM51 KASM51_SERIAL GEN_PROGRAM MEASURE [on|off]
# (MEASURE: bench/measure.cpp built)
set -uo pipefail

kasm51=$(realpath "$1") serial=$(realpath "$2") gen=$(realpath "$3") measure=$(realpath "$4")
address_limits=${5:-on}
# shellcheck source=tests/script_lib.sh
. "$(dirname "$0")/../script_lib.sh"
require_tools "util-linux" prlimit taskset
make_work pieces
cd "$work"

"$gen" kasm51 65535 >prog.asm
# An immediate out of range, an error of pass 2 only, three lines into a
# late piece.
sed '9068i\	mov	a,#l5+300' prog.asm >late.asm
echo n >answer

# run NAME PROGRAM SOURCE [PRLIMIT ARGS...]: NAME.lst .obj .out .diag .status
run() {
  local name=$1 program=$2 source=$3
  shift 3
  cp "$source" "$name.asm"
  prlimit "$@" -- "$program" "$name.asm" "$name.lst" "$name.obj" <answer >"$name.out" 2>"$name.diag"
  echo $? >"$name.status"
  mv "$name.err" "$name.errfile" 2>/dev/null
}

# same A B WHAT: A's status and outputs are B's
same() {
  local ext
  for ext in status out diag lst obj errfile; do
    cmp -s "$1.$ext" "$2.$ext" || fail "$3: the .$ext differs from the serial run's"
  done
}

# The file-size limit: between the finished listing and what the pieces
# wrote before they were taken back.
run late_serial "$serial" late.asm
size=$(wc -c <late_serial.lst)
[ "$(cat late_serial.status)" = 1 ] || fail "the late error: serial status $(cat late_serial.status)"
for more in 1 1000 4000 16000 64000 200000; do
  limit=$((size + more))
  run limited_serial "$serial" late.asm --fsize="$limit"
  run limited "$kasm51" late.asm --fsize="$limit"
  same limited limited_serial "a file-size limit of $limit bytes"
done

# Killed at any moment: the files hold a prefix of the finished ones.
run finished "$kasm51" late.asm
for delay in 0 0.001 0.002 0.003 0.004 0.005 0.006 0.007 0.008 0.010 0.012 0.015 0.02 0.03; do
  cp late.asm killed.asm
  "$kasm51" killed.asm killed.lst killed.obj <answer >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  for ext in lst obj; do
    [ -e "killed.$ext" ] || continue
    n=$(wc -c <"killed.$ext")
    if [ "$n" -gt "$(wc -c <"finished.$ext")" ] || ! cmp -s -n "$n" "killed.$ext" "finished.$ext"; then
      fail "killed after ${delay}s: the .$ext ($n bytes) is not a prefix of the finished one"
    fi
  done
  rm -f killed.lst killed.obj killed.err
done

# Address-space limits: where the serial passes fit, the pieces fit.
[ "$address_limits" = off ] && exit "$status"
fits=0
for mib in 8 10 12 14 16 20 24 28 32 48; do
  run as_serial "$serial" prog.asm --as=$((mib << 20))
  run as_pieces "$kasm51" prog.asm --as=$((mib << 20))
  run unlimited "$serial" prog.asm
  if cmp -s as_serial.out unlimited.out && cmp -s as_serial.lst unlimited.lst; then
    fits=$((fits + 1))
    same as_pieces as_serial "an address-space limit of $mib MiB"
  fi
  if grep -q 'bad_alloc\|too long' as_pieces.out as_pieces.diag; then
    fail "an address-space limit of $mib MiB: an allocation failure shows"
  fi
done
[ "$fits" -gt 0 ] || fail "the serial passes fit under no address-space limit tried"

# peak [PREFIX...]: the median peak resident set of three runs of kasm51
# on the four-times program, in KiB.
peak() {
  local i
  for i in 1 2 3; do
    "$@" "$measure" peak-rss answer "$kasm51" prog4.asm peak.lst peak.obj
  done | sort -n | sed -n 2p
}
"$gen" kasm51 262140 >prog4.asm
cpu=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')  # the first this run may use
serial_peak=$(peak taskset -c "$cpu") pieces_peak=$(peak)
if [ -z "$serial_peak" ] || [ -z "$pieces_peak" ]; then
  fail "the four-times program: no peak memory measured"
elif [ $((pieces_peak * 2)) -gt $((serial_peak * 3)) ]; then
  fail "the four-times program: the pieces' peak of $pieces_peak KiB is over 1.5 times the serial $serial_peak KiB"
fi

exit "$status"
