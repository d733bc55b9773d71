#!/bin/sh
# The printer copy through the real binary: a stand-in `lpr` first on the
# PATH records its arguments and its standard input, and kasm51 answering
# "y" must hand it the numbered listing, every output already closed. Then
# an lpr that exits without reading a long copy must not kill kasm51
# (SIGPIPE), and with no lpr at all the run still succeeds and says why
# nothing was printed. The copy comes from the listing as written, so a
# named pipe as the listing works; an lpr that fails, or never ends, is
# told on standard error, waited for no longer than KASM51_LPR_TIMEOUT
# seconds, and the run still succeeds.
#   lpr_test.sh PATH-TO-KASM51
set -u
kasm51=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$tmp/bin" "$tmp/quitter" "$tmp/none"
cat > "$tmp/bin/lpr" <<'LPR'
#!/bin/sh
dir=$(dirname "$0")
{ echo "argc=$#"; for a in "$@"; do echo "arg=$a"; done; } > "$dir/../args"
cp "$dir/../prog.obj" "$dir/../seen.obj" 2>/dev/null
cat > "$dir/../received"
LPR
printf '#!/bin/sh\nexit 0\n' > "$tmp/quitter/lpr"
mkdir "$tmp/failing" "$tmp/hung"
printf '#!/bin/sh\ncat >/dev/null\nexit 3\n' > "$tmp/failing/lpr"
printf '#!/bin/sh\nexec sleep 10\n' > "$tmp/hung/lpr"
chmod +x "$tmp/bin/lpr" "$tmp/quitter/lpr" "$tmp/failing/lpr" "$tmp/hung/lpr"
cp "$here/prog.asm" "$tmp/prog.asm"
cd "$tmp" || exit 1

# 1. The copy reaches lpr, which is run with no arguments.
echo y | PATH="$tmp/bin:$PATH" "$kasm51" prog.asm prog.lst prog.obj > out.txt 2> err.txt
status=$?
[ "$status" = 0 ] || fail "kasm51 exited with $status: $(cat err.txt)"
[ -s err.txt ] && fail "unexpected messages: $(cat err.txt)"
cmp -s received "$here/prog.prn" || { diff "$here/prog.prn" received >&2; fail "printed copy differs"; }
[ "$(cat args)" = "argc=0" ] || fail "lpr got arguments: $(cat args)"
cmp -s seen.obj prog.obj || fail "the object file was not complete when lpr started"

# 2. An lpr that reads nothing, with a copy far beyond a pipe's buffer.
i=0
: > long.asm
while [ $i -lt 3000 ]; do
  echo "; a comment line long enough to fill the pipe before long" >> long.asm
  i=$((i + 1))
done
echo y | PATH="$tmp/quitter:$PATH" "$kasm51" long.asm long.lst > out.txt 2> err.txt
status=$?
[ "$status" = 0 ] || fail "kasm51 with an lpr that quits exited with $status"
[ "$(wc -l < long.lst)" -eq 3001 ] || fail "listing damaged when lpr quits"
grep -q "^kasm51: lpr stopped reading: it took [0-9]* of the 200792 bytes of the copy$" err.txt ||
  fail "an lpr that quits: $(cat err.txt)"

# 3. No lpr on the PATH: nothing printed, the reason on standard error.
echo y | PATH="$tmp/none" "$kasm51" prog.asm prog2.lst > out.txt 2> err.txt
status=$?
[ "$status" = 0 ] || fail "kasm51 without lpr exited with $status"
grep -q "cannot open the printer: cannot start lpr" err.txt || fail "no message without lpr: $(cat err.txt)"
cmp -s prog.lst prog2.lst || fail "listing differs without lpr"
# 4. A named pipe as the listing: the copy is made from what was written.
rm -f received
mkfifo fifo.lst
cat fifo.lst > from-fifo.lst &
echo y | PATH="$tmp/bin:$PATH" timeout 10 "$kasm51" prog.asm fifo.lst > out.txt 2> err.txt
status=$?
wait
[ "$status" = 0 ] || fail "kasm51 with a named pipe as the listing exited with $status (124: it hung)"
cmp -s from-fifo.lst prog.lst || fail "the listing through a named pipe differs"
cmp -s received "$here/prog.prn" || fail "the printed copy of a listing through a named pipe differs"

# 5. An lpr that exits with status 3: said, and the run succeeds.
echo y | PATH="$tmp/failing:$PATH" "$kasm51" prog.asm prog3.lst > out.txt 2> err.txt
status=$?
[ "$status" = 0 ] || fail "kasm51 with a failing lpr exited with $status"
[ "$(cat err.txt)" = "kasm51: lpr exited with status 3" ] || fail "a failing lpr: $(cat err.txt)"

# 6. An lpr that neither reads nor ends: waited for a second, then said.
start=$(date +%s)
echo y | KASM51_LPR_TIMEOUT=1 PATH="$tmp/hung:$PATH" timeout 20 "$kasm51" long.asm long2.lst long.obj > out.txt 2> err.txt
status=$?
[ "$status" = 0 ] || fail "kasm51 with a hung lpr exited with $status (124: it hung)"
[ $(($(date +%s) - start)) -le 5 ] || fail "kasm51 waited for a hung lpr for more than 5 seconds"
cmp -s long.lst long2.lst || fail "listing damaged when lpr hangs"
grep -q "^kasm51: lpr has not finished within 1 second; no longer waiting for it (it took [0-9]* of the 200792 bytes of the copy)$" err.txt ||
  fail "a hung lpr: $(cat err.txt)"
echo "lpr stand-in: all cases passed"
