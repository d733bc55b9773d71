#!/usr/bin/env bash
# The built programs as a shell runs them:
#  - a named pipe as the source: the source is read once, so the run ends
#    (a second open would wait for a writer for ever) and its outputs are
#    those of the same source in a plain file;
#  - --help and --version alone: standard output, status 0, no file made;
#  - a command error: its console text and status, and a one-line usage
#    on standard error;
#  - two outputs that are one file: status 1, one line on standard error,
#    no file created.
#
# Usage: cli_test.sh KASM51 KASM51_HEX VERSION
set -uo pipefail

kasm51=$(realpath "$1") kasm51_hex=$(realpath "$2") version=$3
# shellcheck source=tests/script_lib.sh
. "$(dirname "$0")/../script_lib.sh"
make_work cli
cd "$work"

# A named pipe as the source, written once by another process.
printf 'org 100h\nstart:\tmov a,#1\n\tsjmp start\n\tend\n' >plain.asm
mkfifo pipe.asm
timeout 10 sh -c 'cat plain.asm >pipe.asm' &
writer=$!
timeout 10 "$kasm51" pipe.asm pipe.lst pipe.obj </dev/null >pipe.out 2>pipe.diag
rc=$?
wait "$writer"
if [ "$rc" != 0 ]; then
  fail "kasm51 on a named pipe: status $rc (124: it hung)"; cat pipe.diag >&2
fi
"$kasm51" plain.asm plain.lst plain.obj </dev/null >plain.out 2>plain.diag
for ext in lst obj err out diag; do
  cmp -s "pipe.$ext" "plain.$ext" || fail "named pipe: the .$ext differs from the plain file's"
done
[ "$(cat pipe.obj)" = 01000104740180FC ] || fail "named pipe: object file $(cat pipe.obj)"

# --help and --version alone, in an empty directory.
mkdir quiet
for program in "$kasm51" "$kasm51_hex"; do
  name=$(basename "$program")
  for option in --help --version; do
    (cd quiet && "$program" "$option") >answer.out 2>answer.err
    rc=$?
    [ "$rc" = 0 ] || fail "$name $option: status $rc"
    [ -s answer.err ] && fail "$name $option wrote to standard error: $(cat answer.err)"
    [ -z "$(ls -A quiet)" ] || fail "$name $option created $(ls -A quiet)"
    case $option in
      --help) [[ $(head -n 1 answer.out) == "Usage: $name "* ]] || fail "$name --help: $(head -n 1 answer.out)" ;;
      --version) [ "$(cat answer.out)" = "$name $version" ] || fail "$name --version: $(cat answer.out)" ;;
    esac
  done
done

# Command errors.
(cd quiet && "$kasm51" plain.asm) >error.out 2>error.err
rc=$?
[ "$rc" = 1 ] || fail "kasm51 command error: status $rc"
[ "$(tail -n 2 error.out)" = "command error" ] || fail "kasm51 command error: console $(cat error.out)"
[ "$(cat error.err)" = "Usage: kasm51 SOURCE LISTING [OBJECT] (kasm51 --help tells more)" ] ||
  fail "kasm51 command error: standard error $(cat error.err)"
(cd quiet && "$kasm51_hex" prog.obj) >error.out 2>error.err
rc=$?
[ "$rc" = 1 ] || fail "kasm51-hex command error: status $rc"
[ "$(tail -n 1 error.err)" = "Usage: kasm51-hex [--bin | --srec] OBJECT OUTPUT (kasm51-hex --help tells more)" ] ||
  fail "kasm51-hex command error: standard error $(cat error.err)"
[ -z "$(ls -A quiet)" ] || fail "a command error created $(ls -A quiet)"

# Two outputs that are one file: the listing is the error file, or the
# object file a link to the listing that is yet to be written.
cp plain.asm quiet/p.asm
ln -s p.lst quiet/link.obj
for args in "p.asm p.err" "p.asm p.lst link.obj"; do
  # shellcheck disable=SC2086
  (cd quiet && "$kasm51" $args) </dev/null >/dev/null 2>error.err
  rc=$?
  [ "$rc" = 1 ] || fail "kasm51 $args: status $rc"
  [ "$(wc -l <error.err)" = 1 ] || fail "kasm51 $args: standard error $(cat error.err)"
  [ "$(ls -A quiet | tr '\n' ' ')" = "link.obj p.asm " ] || fail "kasm51 $args left $(ls -A quiet)"
done
exit $status
