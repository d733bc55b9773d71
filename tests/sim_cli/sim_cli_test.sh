#!/usr/bin/env bash
# kasm51-sim as a shell runs it, each output compared exactly:
#  - a source run to its halt with --dump and --expect; the same program
#    as an object file and as Intel HEX;
#  - --trace of a source (its lines) and of Intel HEX (disassembled);
#  - a failed expectation: status 1, each failed item with its value;
#  - a source with errors: kasm51's console text, status 1, nothing run;
#  - a loop without end: the default bound, status 2;
#  - the serial line to standard output and to a file, from a file; with
#    --trace on the same output, in the order sent;
#  - --help, --version, bad options and values: usage line, status 1;
#  - boundaries: an output that is an input, a full or closed standard
#    output, a file-size or memory limit, a signal mid-run.
#
# Usage: sim_cli_test.sh KASM51_SIM KASM51 KASM51_HEX VERSION
set -uo pipefail

sim=$(realpath "$1") kasm51=$(realpath "$2") kasm51_hex=$(realpath "$3") version=$4
# shellcheck source=tests/script_lib.sh
. "$(dirname "$0")/../script_lib.sh"
make_work sim-cli
cd "$work"

cat >count.asm <<'ASM'
; counts 30h down from 3 into R2, then halts
        org 0
start:  mov r2,#3
        mov 30h,#0
again:  inc 30h
        djnz r2,again
        mov a,30h
done:   sjmp done
        end
ASM
"$kasm51" count.asm count.lst count.obj </dev/null >/dev/null || fail "kasm51 count.asm"
"$kasm51_hex" count.obj count.hex || fail "kasm51-hex count.obj"

cat >dump.want <<'OUT'
stop: halted at 000Bh
pc=000Bh a=03h b=00h psw=00h sp=07h dptr=0000h
cy=0 ac=0 f0=0 rs1=0 rs0=0 ov=0 p=0
bank=0 r0=00h r1=00h r2=00h r3=00h r4=00h r5=00h r6=00h r7=00h
cycles=15 instructions=10 time=15.000us clock=12000000Hz
iram:
00: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
30: 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
40: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
50: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
60: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
70: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
sfr:
P0=FFh SP=07h DPL=00h DPH=00h PCON=00h TCON=00h TMOD=00h TL0=00h
TL1=00h TH0=00h TH1=00h P1=FFh SCON=00h SBUF=00h P2=FFh IE=00h
P3=FFh IP=00h PSW=00h ACC=03h B=00h
pins: P0=FFh P1=FFh P2=FFh P3=FFh
serial: 0 bytes sent
OUT
echo "kasm51-sim: halted at 000Bh after 10 instructions, 15 cycles (15.000us)" >halt.err
for program in count.asm count.obj count.hex; do
  check "--dump of $program" 0 dump.want halt.err -- "$sim" "$program" --dump --expect 'A=3 iram[30h]=03h r2=0 PC=0Bh cycles<=15 cy=0'
done

: >empty
check "--expect holds" 0 empty halt.err -- "$sim" count.asm --expect 'acc=3 P1=0FFh p1.0=1 sp>=7 serial=""'
{
  cat halt.err
  echo 'kasm51-sim: expected A=4 (found 03h)'
  echo 'kasm51-sim: expected iram[30h]>=10h (found 03h)'
  echo 'kasm51-sim: expected serial="x" (found "")'
} >failed.err
check "--expect fails" 1 empty failed.err -- "$sim" count.asm --expect 'A=4 iram[30h]>=10h R2=0 serial="x"'

cat >trace_src.want <<'OUT'
0000h  7A 03     start:  mov r2,#3         R2=03h
0002h  75 30 00  mov 30h,#0
0005h  05 30     again:  inc 30h           iram[30h]=01h
0007h  DA FC     djnz r2,again             R2=02h
OUT
echo "kasm51-sim: instruction limit at 0005h after 4 instructions, 6 cycles (6.000us)" >steps.err
check "--trace of a source" 0 trace_src.want steps.err -- "$sim" count.asm --trace --steps 4
cat >trace_hex.want <<'OUT'
0000h  7A 03     MOV R2,#03h               R2=03h
0002h  75 30 00  MOV 30h,#00h
0005h  05 30     INC 30h                   iram[30h]=01h
0007h  DA FC     DJNZ R2,0005h             R2=02h
OUT
check "--trace of Intel HEX" 0 trace_hex.want steps.err -- "$sim" count.hex --trace --steps 4
echo "kasm51-sim: breakpoint at 0009h after 8 instructions, 12 cycles (12.000us)" >until.err
check "--until a label" 0 empty until.err -- "$sim" count.asm --until 9 --expect 'A=0'
check "--break a label" 0 empty until.err -- "$sim" count.asm --break START --break 9 --break done

printf '        org 0\n        mov a,#1\n        mov r9,a\n        end\n' >bad.asm
"$kasm51" bad.asm bad.lst bad.obj </dev/null >kasm51.out 2>/dev/null
echo "kasm51-sim: bad.asm: errors in the source" >bad.err
check "a source with errors" 1 kasm51.out bad.err -- "$sim" bad.asm --dump

printf 'loop:   inc a\n        sjmp loop\n' >loop.asm
echo "kasm51-sim: stopped by the bound of 100000000 machine cycles at 0001h (give --cycles or --steps for a longer run)" >bound.err
check "the default bound" 2 empty bound.err -- "$sim" loop.asm

cat >echo.asm <<'ASM'
; echoes two received bytes, each plus one, at 9600 baud (11.0592 MHz)
        mov tmod,#20h
        mov th1,#0fdh
        mov tl1,#0fdh
        mov scon,#50h
        setb tr1
        mov r7,#2
next:   jnb ri,next
        clr ri
        mov a,sbuf
        inc a
        clr ti
        mov sbuf,a
sent:   jnb ti,sent
        djnz r7,next
done:   sjmp done
ASM
printf 'HA' >in.bin
printf 'IB' >echo.want
"$sim" echo.asm --serial-in in.bin >serial.out 2>/dev/null || fail "serial to standard output: status $?"
cmp -s serial.out echo.want || fail "serial to standard output: $(cat serial.out)"
"$sim" echo.asm --serial-in - --serial-out serial.bin --expect 'serial="IB" r7=0' <in.bin >serial.out 2>serial.err ||
  fail "serial from standard input to a file: $(cat serial.err)"
cmp -s serial.bin echo.want || fail "--serial-out: $(cat serial.bin)"
[ -s serial.out ] && fail "--serial-out: standard output holds $(cat serial.out)"
# The dump begins on a line of its own after serial bytes that end none.
"$sim" echo.asm --serial-in in.bin --dump 2>/dev/null | head -n 2 >dumped.out
printf 'IB\nstop: halted at 0021h\n' >dumped.want
cmp -s dumped.out dumped.want || fail "--dump after serial bytes: $(cat dumped.out)"

# --trace with the serial bytes on the same standard output: each byte
# right behind the trace line of the instruction that sent it, the trace
# lines otherwise as without --serial-out, where the bytes follow them.
"$sim" echo.asm --serial-in in.bin --trace --serial-out /dev/stdout 2>/dev/null | cat >traced.out
awk 'after { printf "%s", substr($0, 1, 1) } { after = /mov sbuf,a/ }' traced.out >traced.sent
[ "$(cat traced.sent)" = IB ] || fail "--trace --serial-out /dev/stdout: bytes out of order: $(grep -n '[IB]$\|^[IB]' traced.out)"
"$sim" echo.asm --serial-in in.bin --trace >trace_then_bytes.out 2>/dev/null
[ "$(tail -c 2 trace_then_bytes.out)" = IB ] || fail "--trace: the bytes do not follow the trace"
awk 'after { $0 = substr($0, 2) } { print; after = /mov sbuf,a/ }' traced.out >traced.lines
head -c -2 trace_then_bytes.out | cmp -s - traced.lines || fail "--trace --serial-out /dev/stdout: the trace lines differ"

# --serial-in is read as the program takes it: a FIFO without a writer
# starts the run at once (timeout only guards against a hang); one whose
# writer comes gives its bytes as they come; an endless input runs in
# bounded memory; a pipe on standard input is read as it fills.
mkfifo line.fifo
printf 'kasm51-sim: cycle limit at 0010h after 501 instructions, 1000 cycles (1000.000us)\n' >fifo.err
check "a FIFO without a writer" 0 empty fifo.err -- timeout 60 "$sim" echo.asm --serial-in line.fifo --cycles 1000
printf 'HA' >line.fifo &
writer=$!
timeout 60 "$sim" echo.asm --serial-in line.fifo --cycles 100000000000 >serial.out 2>/dev/null || fail "a FIFO's writer: status $?"
kill "$writer" 2>/dev/null  # only if the run never opened the FIFO
wait "$writer" 2>/dev/null
cmp -s serial.out echo.want || fail "a FIFO's writer: $(cat serial.out)"
printf 'HA' | timeout 60 "$sim" echo.asm --serial-in - --cycles 100000000000 >serial.out 2>/dev/null ||
  fail "a pipe on standard input: status $?"
cmp -s serial.out echo.want || fail "a pipe on standard input: $(cat serial.out)"
cat >count_in.asm <<'ASM'
; counts received bytes in R6:R7 for as long as the run goes
        mov tmod,#20h
        mov th1,#0ffh
        mov scon,#50h
        setb tr1
next:   jnb ri,next
        clr ri
        djnz r7,next
        inc r6
        sjmp next
ASM
timeout 60 "$sim" count_in.asm --serial-in /dev/zero --cycles 20000000 --expect 'R6>=1' 2>/dev/null ||
  fail "an endless input: status $?"

# The line at the baud rate: a program that takes one byte and never
# clears RI loses the two behind it, and says so; the sender that waits for
# RI loses none.
cat >one.asm <<'ASM'
        mov tmod,#20h
        mov th1,#0fdh
        mov tl1,#0fdh
        mov scon,#50h
        setb tr1
next:   jnb ri,next
        mov a,sbuf
wait:   nop
        sjmp wait
ASM
printf 'ABC' >abc.bin
printf 'kasm51-sim: instruction limit at 0014h after 3000 instructions, 4729 cycles (4729.000us)\nkasm51-sim: 2 bytes lost on the serial line: they came while RI was set\n' >lost.err
check "bytes lost while RI is set" 0 empty lost.err -- "$sim" one.asm --serial-in abc.bin --steps 3000 --expect A=41h
printf 'kasm51-sim: instruction limit at 0014h after 3000 instructions, 4729 cycles (4729.000us)\n' >kept.err
check "--serial-wait" 0 empty kept.err -- "$sim" one.asm --serial-in abc.bin --steps 3000 --serial-wait --expect A=41h
# The ninth bit given: mode 3 with SM2 passes over the byte of ninth bit 0.
cat >nine.asm <<'ASM'
        mov tmod,#20h
        mov th1,#0ffh
        mov scon,#0f0h
        setb tr1
next:   jnb ri,next
        mov a,sbuf
done:   sjmp done
ASM
printf 'a\000b\001' >nine.bin
"$sim" nine.asm --serial-in nine.bin --serial-9bit --expect 'A=62h RB8=1' 2>/dev/null || fail "--serial-9bit"
"$sim" nine.asm --serial-in nine.bin --expect 'A=61h RB8=1' 2>/dev/null || fail "plain bytes have a ninth bit of 1"

printf '        mov a,p1\n        mov c,p3.2\n done:  sjmp done\n' >pins.asm
"$sim" pins.asm --port P1=0F0h --pin P3.2=0 --expect 'A=0F0h CY=0 P1=0FFh' 2>/dev/null || fail "--pin and --port"
"$sim" count.asm --clock 11.0592MHz --dump 2>/dev/null | grep -qx 'cycles=15 instructions=10 time=16.276us clock=11059200Hz' ||
  fail "--clock 11.0592MHz"
"$sim" count.asm --chip 8052 --dump 2>/dev/null | grep -qx 'T2CON=00h RCAP2L=00h RCAP2H=00h TL2=00h TH2=00h' ||
  fail "--chip 8052 dump"

for option in --help --version; do
  "$sim" "$option" >answer.out 2>answer.err
  rc=$?
  [ "$rc" = 0 ] || fail "kasm51-sim $option: status $rc"
  [ -s answer.err ] && fail "kasm51-sim $option wrote to standard error"
  case $option in
    --help) [[ $(head -n 1 answer.out) == "Usage: kasm51-sim "* ]] || fail "--help: $(head -n 1 answer.out)" ;;
    --version) [ "$(cat answer.out)" = "kasm51-sim $version" ] || fail "--version: $(cat answer.out)" ;;
  esac
done

usage="Usage: kasm51-sim PROGRAM [options] (kasm51-sim --help tells more)"
bad_option() {  # MESSAGE ARG...
  local message=$1
  shift
  printf 'kasm51-sim: %s\n%s\n' "$message" "$usage" >usage.want
  check "kasm51-sim $*" 1 empty usage.want -- "$sim" "$@"
}
bad_option "missing PROGRAM"
bad_option "unknown option '--fast'" count.asm --fast
bad_option "option '--steps' needs a value" count.asm --steps
bad_option "bad value 'many' for --steps: a number above 0" count.asm --steps many
bad_option "bad value 'P5.0=1' for --pin: such as P3.2=0" count.asm --pin P5.0=1
bad_option "bad value 'fast' for --clock: such as 12000000 or 11.0592MHz" count.asm --clock fast
bad_option "bad value '8031' for --chip: 8051 or 8052" count.asm --chip 8031
bad_option "bad value '70000' for --serial-gap: a number of bit times, 0 to 65535" count.asm --serial-gap 70000
bad_option "bad --expect item 'Q=1': unknown name 'Q'" count.asm --expect Q=1
bad_option "no label 'nowhere' in the program" count.asm --until nowhere
bad_option "label 'start': only a source has labels" count.hex --until start
bad_option "more than one PROGRAM: 'count.obj'" count.asm count.obj
bad_option "bad --expect text: it holds no item" count.asm --expect ''
bad_option "bad --expect item 'iram[300h]=1': the address is above 0FFh" count.asm --expect 'iram[300h]=1'
bad_option "bad value '99999999999999999999' for --cycles: too large a number" count.asm --cycles 99999999999999999999

echo "kasm51-sim: missing.asm: No such file or directory" >missing.err
check "an unreadable PROGRAM" 1 empty missing.err -- "$sim" missing.asm
printf ':0300000002\n' >broken.hex
echo "kasm51-sim: broken.hex: offset 0: the record's length does not match its count" >broken.err
check "a malformed Intel HEX" 1 empty broken.err -- "$sim" broken.hex
printf ':0100000011EE\n:0100000022DD\n:00000001FF\n' >overlap.hex
echo "kasm51-sim: overlap.hex: offset 14: address 0000h: line 2 gives 22h, line 1 gave 11h" >overlap.err
check "Intel HEX records that give an address two bytes" 1 empty overlap.err -- "$sim" overlap.hex
printf ':00000001FF\n' >nothing.hex
echo "kasm51-sim: nothing.hex: the program holds no bytes" >nothing.err
check "a program without bytes" 1 empty nothing.err -- "$sim" nothing.hex

# Timer 2 by its names in a source for the 8052; kasm51's own names are
# the 8051's.
printf '\tmov rcap2l,#0FEh\n\tsetb tr2\nhere:\tsjmp here\n\tend\n' >timer2.asm
echo "kasm51-sim: halted at 0005h after 3 instructions, 5 cycles (5.000us)" >timer2.err
check "a source for the 8052 names timer 2" 0 empty timer2.err -- "$sim" timer2.asm --chip 8052 --expect 'RCAP2L=0FEh TR2=1'
"$sim" timer2.asm >timer2.out 2>timer2.err && fail "timer2.asm ran on the 8051"
grep -q '^kasm51-sim: timer2.asm: errors in the source$' timer2.err || fail "timer2.asm on the 8051: $(cat timer2.err)"

# The boundaries, each case its status and its one line on standard
# error: an output that is an input (the input left as it was), a
# standard output that cannot be written, a file-size limit on
# --serial-out (the old file left whole, no temporary file), a limit on the
# process's memory, a signal in the middle of a run.
mkdir bounds
cd bounds || exit 1
cp ../count.asm ../count.hex ../echo.asm ../in.bin .
cp count.asm count.asm.was
cp count.hex count.hex.was
cp in.bin in.bin.was
printf 'loop:   mov sbuf,#41h\nwait:   jnb ti,wait\n        clr ti\n        sjmp loop\n' >send.asm
echo OLD >old.bin
bounds_case "--serial-out the source" 1 "kasm51-sim: count.asm: is the program itself; not overwritten" \
  "$sim" count.asm --serial-out count.asm
bounds_case "--serial-out the Intel HEX" 1 "kasm51-sim: ./count.hex: is the program itself; not overwritten" \
  "$sim" count.hex --serial-out ./count.hex
bounds_case "--serial-in and --serial-out one file" 1 "kasm51-sim: in.bin: is the serial input itself; not overwritten" \
  "$sim" echo.asm --serial-in in.bin --serial-out in.bin
for file in count.asm count.hex in.bin; do
  cmp -s "$file" "$file.was" || fail "an output that is an input: $file was changed"
done
if [ -w /dev/full ]; then
  BOUND_OUT=/dev/full bounds_case "--dump to a full standard output" 1 \
    "kasm51-sim: standard output: No space left on device" "$sim" count.asm --dump
  BOUND_OUT=/dev/full bounds_case "--trace to a full standard output" 1 \
    "kasm51-sim: standard output: No space left on device" "$sim" send.asm --trace
  BOUND_OUT=/dev/full bounds_case "--help to a full standard output" 1 \
    "kasm51-sim: standard output: No space left on device" "$sim" --help
fi
# A closed standard output.
"$sim" count.asm --trace >&- 2>bound.diag
rc=$?
[ "$rc" = 1 ] || fail "--trace to a closed standard output: status $rc"
[ "$(cat bound.diag)" = "kasm51-sim: standard output: Bad file descriptor" ] ||
  fail "--trace to a closed standard output: $(cat bound.diag)"
BOUND_FILE_BLOCKS=100 bounds_case "--serial-out under a file-size limit" 1 \
  "kasm51-sim: old.bin: File too large" "$sim" send.asm --serial-out old.bin
[ "$(cat old.bin)" = OLD ] || fail "--serial-out under a file-size limit: the old file is gone"
# Inputs larger than 40 MB of address space holds, where the program
# itself runs in it (not under a sanitizer, which maps far more).
if command -v prlimit >/dev/null && prlimit --as=40000000 "$sim" --version >/dev/null 2>&1; then
  head -c 60000000 /dev/zero >huge.bin
  # The serial input is read as the program takes it, in bounded memory.
  BOUND_PRLIMIT=--as=40000000 bounds_case "a serial input under a memory limit" 0 \
    "kasm51-sim: halted at 000Bh after 10 instructions, 15 cycles (15.000us)" "$sim" count.asm --serial-in huge.bin
  tr '\0' ';' <huge.bin >huge.asm
  BOUND_PRLIMIT=--as=40000000 bounds_case "a source under a memory limit" 1 \
    "kasm51-sim: huge.asm: Cannot allocate memory" "$sim" huge.asm
  rm -f huge.bin huge.asm
fi
# A signal in the middle of a run that sends without end: the program
# ends by that signal, the temporary file of --serial-out is removed and
# the old file stays.
for signal in INT TERM HUP PIPE QUIT; do
  # Once bytes have gone to the temporary file.
  # shellcheck disable=SC2016  # READY is evaluated where $run is set
  signal_case kasm51-sim "$signal" '[ -s "$(find . -name ".old.bin.*.tmp" | head -n 1)" ]' \
    "$sim" send.asm --cycles 100000000000 --serial-out old.bin
  [ "$(cat old.bin)" = OLD ] || fail "kasm51-sim ended by SIG$signal: the old file is gone"
done
cd .. || exit 1

exit $status
