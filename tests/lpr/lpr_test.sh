#!/bin/sh
# The printer copy through the real binary: a stand-in `lpr` first on the
# PATH records its arguments and its standard input, and kasm51 answering
# "y" must hand it the numbered listing. Then an lpr that exits without
# reading a long copy must not kill kasm51 (SIGPIPE), and with no lpr at all
# the run still succeeds and says why nothing was printed.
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
cat > "$dir/../received"
LPR
printf '#!/bin/sh\nexit 0\n' > "$tmp/quitter/lpr"
chmod +x "$tmp/bin/lpr" "$tmp/quitter/lpr"
cp "$here/prog.asm" "$tmp/prog.asm"
cd "$tmp" || exit 1

# 1. The copy reaches lpr, which is run with no arguments.
echo y | PATH="$tmp/bin:$PATH" "$kasm51" prog.asm prog.lst prog.obj > out.txt 2> err.txt
status=$?
[ "$status" = 0 ] || fail "kasm51 exited with $status: $(cat err.txt)"
[ -s err.txt ] && fail "unexpected messages: $(cat err.txt)"
cmp -s received "$here/prog.prn" || { diff "$here/prog.prn" received >&2; fail "printed copy differs"; }
[ "$(cat args)" = "argc=0" ] || fail "lpr got arguments: $(cat args)"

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

# 3. No lpr on the PATH: nothing printed, the reason on standard error.
echo y | PATH="$tmp/none" "$kasm51" prog.asm prog2.lst > out.txt 2> err.txt
status=$?
[ "$status" = 0 ] || fail "kasm51 without lpr exited with $status"
grep -q "cannot open the printer: cannot start lpr" err.txt || fail "no message without lpr: $(cat err.txt)"
cmp -s prog.lst prog2.lst || fail "listing differs without lpr"
echo "lpr stand-in: all cases passed"
