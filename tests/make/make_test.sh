#!/usr/bin/env bash
# examples/Makefile run by make on a copy of examples/ with one more
# source, which assembles at first and then has an error:
#  - every good example gets its object file and Intel HEX, the same as
#    kasm51 and kasm51-hex make when run by hand;
#  - the broken source fails the build and leaves neither its stale object
#    file nor its stale Intel HEX behind, only its error file;
#  - make check runs every example with "; expect:" lines in kasm51-sim
#    and passes; an example whose expectation does not hold fails it,
#    and the failed item is named (when KASM51_SIM is given);
#  - make clean removes what make wrote and keeps the sources.
#
# Usage: make_test.sh KASM51 KASM51_HEX EXAMPLES_DIR [KASM51_SIM]
# Exits 0 when all pass, 1 on a failure, 77 (skipped) without make.
set -uo pipefail

kasm51=$(realpath "$1") kasm51_hex=$(realpath "$2") examples=$(realpath "$3")
kasm51_sim=${4:+$(realpath "$4")}
# shellcheck source=tests/script_lib.sh
. "$(dirname "$0")/../script_lib.sh"
require_tools make make
make_work make
mkdir "$work/copy" "$work/by_hand"
cp "$examples"/*.asm "$examples"/*.toml "$examples/Makefile" "$work/copy/"
cd "$work"
run_make() {
  make -C copy -k KASM51="$kasm51" KASM51_HEX="$kasm51_hex" "$@" >>make.log 2>&1
}

# The expected outputs, by hand.
for source in copy/*.asm; do
  name=$(basename "$source" .asm)
  cp "$source" by_hand/
  (cd by_hand && "$kasm51" "$name.asm" "$name.lst" "$name.obj" </dev/null >/dev/null &&
    "$kasm51_hex" "$name.obj" "$name.hex") || fail "$name does not assemble by hand"
done

printf 'org 100h\n\tmov a,#1\n\tend\n' >copy/broken.asm
run_make || fail "make with every source sound failed: $(cat make.log)"
[ -s copy/broken.obj ] && [ -s copy/broken.hex ] || fail "broken.obj and broken.hex were not made"

# Now the source has an error; its old outputs must go.
printf 'org 100h\n\tmov a,#1\n\tnosuch r0\n\tend\n' >copy/broken.asm
touch -d '2000-01-01' copy/broken.obj copy/broken.hex
if run_make; then fail "make succeeded although broken.asm has an error"; fi
[ -e copy/broken.obj ] && fail "a stale broken.obj was left behind"
[ -e copy/broken.hex ] && fail "a stale broken.hex was left behind"
[ "$(cat copy/broken.err 2>/dev/null)" = "   3:  bad operation" ] || fail "broken.err: $(cat copy/broken.err)"

for expected in by_hand/*.asm; do
  name=$(basename "$expected" .asm)
  for ext in obj hex lst; do
    cmp -s "copy/$name.$ext" "by_hand/$name.$ext" || fail "$name.$ext differs from the one made by hand"
  done
done

if [ -n "$kasm51_sim" ]; then
  run_make KASM51_SIM="$kasm51_sim" check || fail "make check failed: $(tail -n 20 make.log)"
  for name in copy/*.asm; do
    grep -q '^; expect:' "$name" || continue
    grep -q "kasm51-sim $(basename "$name") --until done" make.log ||
      fail "make check did not run $(basename "$name")"
  done
  printf '; expect: A=1 R7=5\n\tmov a,#2\n\tmov r7,#5\ndone:\tsjmp done\n\tend\n' >copy/wrong.asm
  : >make.log
  if run_make KASM51_SIM="$kasm51_sim" check; then fail "make check passed a wrong expectation"; fi
  grep -q 'expected A=1 (found 02h)' make.log || fail "make check did not name the failed item: $(cat make.log)"
  grep -q 'R7=5' make.log && fail "make check named an item that holds: $(cat make.log)"
  rm -f copy/wrong.asm
fi

run_make clean || fail "make clean failed"
left=$(cd copy && ls | grep -v '\.asm$\|\.toml$' | tr '\n' ' ')
[ "$left" = "Makefile demo.lst demo.obj " ] || fail "make clean left: $left"

[ "$status" = 0 ] || cat make.log >&2
exit $status
