#!/usr/bin/env bash
# kasm51-sim with a board, as a shell runs it, each output compared exactly:
#  - the board examples (examples/*.asm with "; sim:" lines) run to their
#    label "done" on their board with their stimulus, every expectation
#    holding; the 7-segment counter's whole dump; the same stimulus from
#    a stimulus file;
#  - expectations on the board that fail: status 1, each with what was found;
#  - board files with a fault, a key the board lacks, a bad stimulus item,
#    a board item without a board: the reason, status 1, nothing run;
#  - with "vcd": the pins' VCD file of the keypad example read by GTKWave's
#    vcd2fst (skipped without it).
#
# Usage: sim_board_test.sh KASM51_SIM EXAMPLES_DIR [vcd]
set -uo pipefail

sim=$(realpath "$1") examples=$(realpath "$2") mode=${3:-}
# shellcheck source=tests/script_lib.sh
. "$(dirname "$0")/../script_lib.sh"
make_work sim-board
cd "$work"
cp "$examples"/counter.asm "$examples"/lcd.asm "$examples"/keypad.asm "$examples"/motor.asm \
   "$examples"/motor.toml .

# An example's own options and expectations, from its "; sim:" and
# "; expect:" lines, as examples/Makefile passes them.
run_example() {  # run_example NAME [MORE OPTIONS...]
  local name=$1
  shift
  # shellcheck disable=SC2046
  "$sim" "$name.asm" --until done $(sed -n 's/^; sim: //p' "$name.asm") "$@" \
    --expect "$(sed -n 's/^; expect: //p' "$name.asm" | tr '\n' ' ')"
}

if [ "$mode" = vcd ]; then
  require_tools gtkwave vcd2fst
  run_example keypad --serial-out /dev/null --vcd keypad.vcd >/dev/null 2>&1 || fail "keypad with --vcd"
  grep -q '^\$timescale 1 ns \$end$' keypad.vcd || fail "keypad.vcd: no timescale"
  vcd2fst keypad.vcd keypad.fst >vcd2fst.out 2>&1 || { fail "vcd2fst refused keypad.vcd"; cat vcd2fst.out >&2; }
  [ -s keypad.fst ] || fail "vcd2fst wrote no keypad.fst"
  exit $status
fi

: >empty
for name in counter lcd motor; do
  case $name in
    counter) echo "kasm51-sim: breakpoint at 0017h after 292781 instructions, 575809 cycles (575809.000us)" ;;
    lcd) echo "kasm51-sim: breakpoint at 0044h after 17334 instructions, 34410 cycles (34410.000us)" ;;
    motor) echo "kasm51-sim: breakpoint at 0029h after 20150 instructions, 40016 cycles (40016.000us)" ;;
  esac >"$name.err"
  check "$name" 0 empty "$name.err" -- run_example "$name"
done
printf '50#' >keypad.out
echo "kasm51-sim: breakpoint at 0022h after 36983 instructions, 50077 cycles (50077.000us)" >keypad.err
check keypad 0 keypad.out keypad.err -- run_example keypad

# The same keys from a stimulus file.
cat >keys.txt <<'TXT'
# the keypad example's keys
2ms:press=5
10ms:release=5

20ms:press=0
30ms:release=0
40ms:press=#
50ms:release=#
TXT
check stimulus-file 0 keypad.out keypad.err -- "$sim" keypad.asm --board default --stimulus keys.txt --until done
# An output over an input is refused, the input left as it was.
cp keys.txt keys.before
echo "kasm51-sim: keys.txt: is a stimulus file itself; not overwritten" >over.err
check vcd-over-stimulus 1 empty over.err -- "$sim" keypad.asm --board default --stimulus keys.txt --vcd keys.txt
cmp -s keys.txt keys.before || fail "--vcd overwrote the stimulus file"
echo "kasm51-sim: motor.toml: is the board file itself; not overwritten" >over.err
check vcd-over-board 1 empty over.err -- "$sim" motor.asm --board motor.toml --vcd motor.toml

# The counter's whole dump, the board's read-outs behind the machine's.
cat >counter.dump <<'OUT'
stop: breakpoint at 0017h
pc=0017h a=EFh b=00h psw=01h sp=07h dptr=0046h
cy=0 ac=0 f0=0 rs1=0 rs0=0 ov=0 p=1
bank=0 r0=2Fh r1=00h r2=EFh r3=00h r4=00h r5=00h r6=00h r7=00h
cycles=575809 instructions=292781 time=575809.000us clock=12000000Hz
iram:
00: 2F 00 EF 00 00 00 00 00 15 00 2D 00 00 00 00 00
10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
30: 25 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
40: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
50: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
60: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
70: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
sfr:
P0=92h SP=07h DPL=46h DPH=00h PCON=00h TCON=00h TMOD=00h TL0=00h
TL1=00h TH0=00h TH1=00h P1=FFh SCON=00h SBUF=00h P2=FFh IE=00h
P3=FFh IP=00h PSW=01h ACC=EFh B=00h
pins: P0=92h P1=FFh P2=FFh P3=FFh
serial: 0 bytes sent
board:
leds=00h
buttons=00h
seg="0025"
lcd.line1=""
lcd.line2=""
OUT
check counter-dump 0 counter.dump counter.err -- "$sim" counter.asm --board default --until done --dump

# Expectations on the board that fail, each with what was found.
cat >failed.err <<'ERR'
kasm51-sim: breakpoint at 0044h after 17334 instructions, 34410 cycles (34410.000us)
kasm51-sim: expected lcd.line1="HELLO" (found "hello")
kasm51-sim: expected lcd="hello" (found "hello\n8051")
kasm51-sim: expected seg="8888" (found "    ")
kasm51-sim: expected leds=0F0h (found 00h)
ERR
check failed 1 empty failed.err -- "$sim" lcd.asm --board default --until done \
  --expect 'lcd.line1="HELLO" lcd="hello" seg="8888" leds=0F0h lcd.line2="8051"'
cat >motor-failed.err <<'ERR'
kasm51-sim: breakpoint at 0029h after 20150 instructions, 40016 cycles (40016.000us)
kasm51-sim: expected motor<=-10 (found 75)
ERR
check motor-failed 1 empty motor-failed.err -- "$sim" motor.asm --board motor.toml --until done \
  --expect 'motor>=75 motor<=-10'

# Faults: the file, its line and the reason; nothing runs.
printf '[[part]]\ntype = "buttons"\nname = "start"\npins = ["P3.2"]\n[[part]]\ntype = "keypad"\nrows = ["P2.0", "P2.1", "P2.2", "P2.3"]\ncolumns = ["P3.2", "P3.3", "P3.4"]\n' >twice.toml
printf '[[part]]\ntype = "lamp"\n' >unknown.toml
printf '[[part]]\ntype = "leds"\npins = "P5.1"\n' >badpin.toml
usage="Usage: kasm51-sim PROGRAM [options] (kasm51-sim --help tells more)"
while IFS='|' read -r name message; do
  echo "kasm51-sim: $message" >fault.err
  check "$name" 1 empty fault.err -- "$sim" counter.asm --board "$name.toml" --dump
done <<'CASES'
twice|twice.toml:5: pin P3.2 is used twice for outputs: by the keypad and by the start (line 1)
unknown|unknown.toml:2: unknown part "lamp" (leds, buttons, switches, seg7, lcd, keypad, motor, buzzer)
badpin|badpin.toml:3: pins: "P5.1" is no port ("P1") or pin ("P1.0")
CASES
"$sim" counter.asm --board missing.toml >got.out 2>got.err
[ $? = 1 ] && [ ! -s got.out ] && grep -q '^kasm51-sim: missing.toml: ' got.err || fail "a missing board file"

printf 'kasm51-sim: "5ms:press=Z": no key or button "Z" on the board\n%s\n' "$usage" >key.err
check unknown-key 1 empty key.err -- "$sim" counter.asm --board default --at 5ms:press=Z
printf "kasm51-sim: bad value '5xs:press=1' for --at: \"5xs:press=1\": bad time \"5xs\" (a number with c, us, ms or s)\n%s\n" "$usage" >at.err
check bad-at 1 empty at.err -- "$sim" counter.asm --at 5xs:press=1
printf "kasm51-sim: bad --expect item 'seg>=1': seg takes = only\n%s\n" "$usage" >seg.err
check seg-compare 1 empty seg.err -- "$sim" counter.asm --board default --expect 'seg>=1'
printf "kasm51-sim: bad --expect item 'seg=\"1\"': unknown name 'seg'\n%s\n" "$usage" >noboard.err
check no-board 1 empty noboard.err -- "$sim" counter.asm --expect 'seg="1"'

# A pin at a machine cycle, without a board: INT0 pulled low wakes a loop.
cat >pin.asm <<'ASM'
        org 0
        ljmp main
        org 3
        mov 30h,#1
        reti
main:   setb it0
        setb ex0
        setb ea
wait:   mov a,30h
        jz wait
done:   sjmp done
        end
ASM
echo "kasm51-sim: breakpoint at 0011h after 3340 instructions, 5012 cycles (5012.000us)" >pin.err
check pin-at-cycle 0 empty pin.err -- "$sim" pin.asm --at 5000c:P3.2=0 --until done --expect 'iram[30h]=1'

# Idle mode with INT0 on and a pin pulled low later: the machine idles
# until then, the falling edge ends the idle, and RETI returns behind the
# write to PCON.
cat >idle.asm <<'ASM'
        org 0
        ljmp start
        org 3
        mov 30h,#55h
        reti
        org 30h
start:  setb it0
        setb ex0
        setb ea
        orl pcon,#1
        mov 31h,#66h
done:   sjmp done
        end
ASM
echo "kasm51-sim: breakpoint at 003Ch after 8 instructions, 5010 cycles (5010.000us)" >idle.err
check idle-until-pin 0 empty idle.err -- "$sim" idle.asm --at 5000c:P3.2=0 --until done --expect 'iram[30h]=55h iram[31h]=66h'
check idle-until-button 0 empty idle.err -- "$sim" idle.asm --board default --at 5ms:press=P3.2 --until done \
  --expect 'iram[30h]=55h iram[31h]=66h'

# A button pressed at its time wakes a jump to itself with INT0 on.
cat >button.asm <<'ASM'
        org 0
        ljmp main
        org 3
        inc 30h
        reti
main:   setb it0
        mov ie,#81h
wait:   sjmp wait
        end
ASM
echo "kasm51-sim: halted at 000Bh after 1505 instructions, 3010 cycles (3010.000us)" >button.err
check button 0 empty button.err -- "$sim" button.asm --board default --at 3ms:press=P3.2 --expect 'iram[30h]=1'

exit $status
