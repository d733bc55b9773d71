#!/usr/bin/env bash
# The built programs as a shell runs them:
#  - a named pipe as the source: the source is read once, so the run ends
#    (a second open would wait for a writer for ever) and its outputs are
#    those of the same source in a plain file;
#  - --help and --version alone: standard output, status 0, no file made;
#  - a command error: its console text and status, and a one-line usage
#    on standard error;
#  - two outputs that are one file: status 1, one line on standard error,
#    no file created;
#  - an output that cannot be created: every old output left as it was;
#  - the standard output or error as an output: kasm51 refuses it,
#    kasm51-hex writes to it where it stands (appending to a log);
#  - closed standard streams: no file takes their place, and a write to
#    a closed output fails the run;
#  - a failed write or read: the message names the file and the reason;
#  - a source beyond 256 MiB: refused without reading it all;
#  - a dangling symbolic link as kasm51-hex's output: its target written;
#  - boundaries: a full standard output, a file-size or memory limit, two
#    runs writing the same outputs at once, a signal mid-run.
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
# An output that cannot be created: no old output is emptied, and no new
# one is left behind.
mkdir old
cp plain.asm old/p.asm
echo OLD >old/p.obj
echo OLD >old/p.err
(cd old && "$kasm51" p.asm missing/p.lst p.obj) </dev/null >/dev/null 2>old.diag
rc=$?
[ "$rc" = 1 ] || fail "an output that cannot be created: status $rc"
[ "$(cat old/p.obj old/p.err)" = "$(printf 'OLD\nOLD')" ] || fail "an output that cannot be created emptied an old one"
[ "$(cat old.diag)" = "kasm51: cannot create listing file 'missing/p.lst': No such file or directory" ] ||
  fail "an output that cannot be created: $(cat old.diag)"
(cd old && "$kasm51" p.asm missing/p.lst new.obj) </dev/null >/dev/null 2>&1
[ -e old/new.obj ] && fail "an output that cannot be created left a new object file behind"

# The standard output or error as an output. kasm51 writes its console
# text there, so it refuses, before any file is touched; kasm51-hex writes
# where the descriptor stands: a log opened for appending keeps its text.
for listing in /dev/stdout /proc/self/fd/1 log.txt; do
  echo LOG >log.txt
  "$kasm51" plain.asm "$listing" </dev/null >>log.txt 2>std.diag
  rc=$?
  [ "$rc" = 1 ] || fail "kasm51 $listing as the listing: status $rc"
  [ "$(head -n 1 log.txt)" = LOG ] && ! grep -q HASHTAB log.txt ||
    fail "kasm51 $listing as the listing: the log holds $(cat log.txt)"
  [ "$(cat std.diag)" = "kasm51: the listing file '$listing' is the standard output; refusing to write it" ] ||
    fail "kasm51 $listing as the listing: $(cat std.diag)"
done
"$kasm51" plain.asm plain2.lst /dev/stderr </dev/null >/dev/null 2>std.diag
[ "$(cat std.diag)" = "kasm51: the object file '/dev/stderr' is the standard error; refusing to write it" ] ||
  fail "kasm51 /dev/stderr as the object file: $(cat std.diag)"
"$kasm51" plain.asm /dev/null </dev/null >/dev/null 2>std.diag || fail "kasm51 with /dev/null as listing and standard output: $(cat std.diag)"
"$kasm51_hex" plain.obj plain.hex
echo LOG >log.txt
"$kasm51_hex" plain.obj /dev/stdout >>log.txt 2>std.diag || fail "kasm51-hex to /dev/stdout: $(cat std.diag)"
"$kasm51_hex" plain.obj /proc/self/fd/2 2>>log.txt || fail "kasm51-hex to /proc/self/fd/2"
[ "$(cat log.txt)" = "$(echo LOG; cat plain.hex plain.hex)" ] || fail "kasm51-hex to the standard output: the log holds $(cat log.txt)"
[ -L /dev/stdout ] || [ -c /dev/stdout ] || fail "/dev/stdout was replaced"

# Closed standard streams: the console text is lost, and the run fails
# for it, but it never lands in a file the run creates.
"$kasm51" plain.asm closed.lst closed.obj </dev/null >&- 2>closed.diag
rc=$?
[ "$rc" = 1 ] || fail "kasm51 with standard output closed: status $rc"
[ "$(cat closed.diag)" = "kasm51: cannot write the standard output: Bad file descriptor" ] ||
  fail "kasm51 with standard output closed: $(cat closed.diag)"
[ -s closed.lst ] && [ "$(cat closed.obj)" = 01000104740180FC ] || fail "kasm51 with standard output closed: outputs"
[ -s plain.err ] && fail "kasm51 with standard output closed: the error file holds $(cat plain.err)"
"$kasm51" plain.asm missing/x.lst <&- >/dev/null 2>&- && fail "kasm51 with standard error closed succeeded"
"$kasm51_hex" plain.obj closed.hex >&- 2>&- <&- || fail "kasm51-hex with the standard streams closed"
cmp -s closed.hex plain.hex || fail "kasm51-hex with the standard streams closed: output"
[ -e missing ] && fail "kasm51 with standard error closed created a file"
# No lpr to be found: the message saying so goes nowhere, not to a file.
mkdir no-lpr
echo y | PATH="$work/no-lpr" "$kasm51" plain.asm closed2.lst 2>&- >closed.out
grep -q 'output > PRN' closed.out || fail "kasm51 with standard error closed: console $(cat closed.out)"
grep -q kasm51: plain.err closed2.lst && fail "kasm51 with standard error closed: a message landed in a file"

# Failed writes and reads name the file and the system's reason.
if [ -w /dev/full ]; then
  "$kasm51" plain.asm /dev/full </dev/null >full.out 2>full.diag
  rc=$?
  [ "$rc" = 1 ] || fail "kasm51 writing to /dev/full: status $rc"
  [ "$(cat full.diag)" = "kasm51: cannot write the listing file '/dev/full': No space left on device" ] ||
    fail "kasm51 writing to /dev/full: $(cat full.diag)"
  grep -q 'output > PRN' full.out && fail "kasm51 writing to /dev/full asked the printer question"
fi
if [ -r /proc/self/mem ]; then
  "$kasm51" /proc/self/mem mem.lst </dev/null >/dev/null 2>mem.diag
  [ "$(cat mem.diag)" = "kasm51: cannot read source file '/proc/self/mem': Input/output error" ] ||
    fail "kasm51 reading /proc/self/mem: $(cat mem.diag)"
fi

# A source beyond 256 MiB, as a file (refused by its size) and endless.
truncate -s 257M big.asm
for source in big.asm /dev/zero; do
  timeout 20 "$kasm51" "$source" big.lst </dev/null >/dev/null 2>big.diag
  rc=$?
  [ "$rc" = 1 ] || fail "kasm51 $source: status $rc"
  [ "$(cat big.diag)" = "kasm51: the source file '$source' is larger than 256 MiB; refusing to assemble it" ] ||
    fail "kasm51 $source: $(cat big.diag)"
done
[ -e big.lst ] && fail "a source beyond 256 MiB created the listing"
rm -f big.asm

# A dangling symbolic link as kasm51-hex's output: the link stays, and its
# target is written; a device is written, never replaced.
ln -s target.hex dangling.hex
"$kasm51_hex" plain.obj dangling.hex || fail "kasm51-hex to a dangling link"
[ -L dangling.hex ] || fail "kasm51-hex replaced a dangling link by a file"
cmp -s target.hex plain.hex || fail "kasm51-hex to a dangling link: the target is not the Intel HEX"
ln -s /dev/null null.hex
"$kasm51_hex" plain.obj null.hex || fail "kasm51-hex to a link to /dev/null"
[ -L null.hex ] && [ -c /dev/null ] || fail "kasm51-hex replaced a link to /dev/null"
# The programs' boundaries, each case its status and its one line on
# standard error: a standard output that cannot be written, a file-size
# limit (the old output left whole, no temporary file), a limit on the
# process's memory. A limited run says so and ends with status 1, never by
# a signal (153 for SIGXFSZ, 134 for an abort).
mkdir bounds
cd bounds || exit 1
cp ../plain.asm plain.asm
cp ../plain.obj plain.obj
awk 'BEGIN { print "\torg 0"; for (i = 0; i < 400; i++) printf "l%d:\tmov a,#%d\n", i, i % 256; print "\tend" }' >long.asm
"$kasm51" long.asm long.lst long.obj </dev/null >/dev/null || fail "kasm51 long.asm"
"$kasm51_hex" long.obj long.hex || fail "kasm51-hex long.obj"
echo OLD >old.lst
echo OLD >old.hex
if [ -w /dev/full ]; then
  BOUND_OUT=/dev/full bounds_case "kasm51 to a full standard output" 1 \
    "kasm51: cannot write the standard output: No space left on device" "$kasm51" plain.asm full.lst full.obj
  cmp -s full.obj plain.obj || fail "kasm51 to a full standard output: the object file"
  BOUND_OUT=/dev/full bounds_case "kasm51 --help to a full standard output" 1 \
    "kasm51: cannot write the standard output: No space left on device" "$kasm51" --help
  BOUND_OUT=/dev/full bounds_case "kasm51-hex --version to a full standard output" 1 \
    "kasm51-hex: standard output: No space left on device" "$kasm51_hex" --version
fi
BOUND_FILE_BLOCKS=4 bounds_case "kasm51 under a file-size limit" 1 \
  "kasm51: cannot write the listing file 'old.lst': File too large" "$kasm51" long.asm old.lst
[ "$(cat old.lst)" = OLD ] || fail "kasm51 under a file-size limit: the old listing is gone"
BOUND_FILE_BLOCKS=1 bounds_case "kasm51-hex under a file-size limit" 1 \
  "kasm51-hex: old.hex: File too large" "$kasm51_hex" long.obj old.hex
[ "$(cat old.hex)" = OLD ] || fail "kasm51-hex under a file-size limit: the old output is gone"
# A source larger than 40 MB of address space holds,
# where the program itself runs in it (not under a sanitizer, which maps
# far more).
if command -v prlimit >/dev/null && prlimit --as=40000000 "$kasm51" --version >/dev/null 2>&1; then
  head -c 60000000 /dev/zero | tr '\0' ';' >huge.asm
  BOUND_PRLIMIT=--as=40000000 bounds_case "kasm51 under a memory limit" 1 \
    "kasm51: cannot assemble 'huge.asm': Cannot allocate memory" "$kasm51" huge.asm huge.lst
  rm -f huge.asm
fi

# Two runs that write the same listing and object file at once: each
# output is whole, one run's or the other's, never a mix of both.
"$kasm51" plain.asm plain.lst plain.obj </dev/null >/dev/null
for i in $(seq 20); do
  "$kasm51" long.asm same.lst same.obj </dev/null >/dev/null 2>&1 &
  first=$!
  "$kasm51" plain.asm same.lst same.obj </dev/null >/dev/null 2>&1
  wait "$first"
  for ext in lst obj; do
    cmp -s same.$ext long.$ext || cmp -s same.$ext plain.$ext || fail "two runs at once, $i: a .$ext mixed from both"
  done
done
# A signal while the outputs are being opened (the error file a named pipe
# that no one reads yet): the program ends by that signal, the object
# file's temporary file is removed and the old object file stays.
mkfifo wait.err
cp plain.asm wait.asm
echo OLD >wait.obj
if [ -d /proc/self/fd ]; then
  for signal in INT TERM HUP; do
    # Once it holds the object file (or the file it is written to) open.
    # shellcheck disable=SC2016  # READY is evaluated where $run is set
    signal_case kasm51 "$signal" 'ls -l "/proc/$run/fd" 2>/dev/null | grep -q "wait\.obj"' \
      "$kasm51" wait.asm wait.lst wait.obj
    [ "$(cat wait.obj)" = OLD ] || fail "kasm51 ended by SIG$signal: the old object file is gone"
  done
fi
cd .. || exit 1

exit $status
