#!/usr/bin/env bash
# Refreshes the committed seed corpus fuzz/corpus-sim/ of sim_fuzzer from
# the examples (examples/*.asm), assembled by kasm51 and made a raw image
# by kasm51-hex from the build in build/ (or KASM51_BUILD).
#
# A fuzz input is a header of 13 bytes (flags: 8052, serial input, single
# steps; the outside drive of P0-P3; the instruction and cycle budgets, a
# breakpoint and a second load address, little-endian) and the code.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KASM51_BUILD:-$root/build}
corpus=$root/fuzz/corpus-sim
work=$(mktemp -d "${TMPDIR:-/tmp}/kasm51-sim-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$corpus"
rm -f "$corpus"/example_*
for f in "$root"/examples/*.asm; do
  name=$(basename "$f" .asm)
  cp "$f" "$work/"
  (cd "$work" && "$build/kasm51" "$name.asm" "$name.lst" "$name.obj" </dev/null >/dev/null &&
    "$build/kasm51-hex" --bin "$name.obj" "$name.bin")
  # Code at 0000h only when the image starts there (all the examples do).
  [ "$(head -c 4 "$work/$name.obj")" = 0000 ] || continue
  # 8051, serial input and single steps, P3.2 low, 4000 steps, 16000
  # cycles, a breakpoint at 0100h, the tail again at 8000h.
  { printf '\x06\xff\xff\xff\xfb\xa0\x0f\x80\x3e\x00\x01\x00\x80'; cat "$work/$name.bin"; } \
    >"$corpus/example_$name"
done
ls "$corpus" | wc -l | xargs echo "fuzz/sim_seed_corpus.sh: seeds in fuzz/corpus-sim/:"
