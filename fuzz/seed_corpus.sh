#!/usr/bin/env bash
# Refreshes the committed seed corpus fuzz/corpus/ from the golden cases
# (tests/cases/*.asm) and the examples (examples/*.asm), beside the
# hand-written seeds (fuzz/corpus/seed_*), which it leaves alone.
#
# A fuzz input is the answer to the printer question (one byte) followed by
# the source: a case's answer is the first byte of its .in file, or "y".
# Sources longer than the fuzz run's -max_len (8192 bytes) are cut to it,
# which is what libFuzzer would read of them anyway.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/fuzz/corpus
max_len=8192

rm -f "$corpus"/case_* "$corpus"/example_*
add() {  # add PREFIX SOURCE
  local name answer=y
  name=$1_$(basename "$2" .asm)
  if [ -s "${2%.asm}.in" ]; then
    answer=$(head -c 1 "${2%.asm}.in"; echo x)  # the x keeps a line feed
    answer=${answer%x}
  fi
  { printf '%s' "$answer"; cat "$2"; } | head -c "$max_len" >"$corpus/$name"
}
shopt -s nullglob
for f in "$root"/tests/cases/*.asm; do add case "$f"; done
for f in "$root"/examples/*.asm; do add example "$f"; done
ls "$corpus" | wc -l | xargs echo "fuzz/seed_corpus.sh: seeds in fuzz/corpus/:"
