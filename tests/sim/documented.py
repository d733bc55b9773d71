#!/usr/bin/env python3
"""The 8051 as its maker documents it, where ucsim 0.6.4 (s51) behaves
otherwise, so that the differential tests leave these cases out: each is
run in kasm51-sim alone and its documented result checked with --expect
(tests/sim/README.md gives the reasons).

  documented.py KASM51_SIM

Exits 0 when every case holds, 1 naming each that does not, 77 (skipped)
without kasm51-sim.
"""

import os
import subprocess
import sys
import tempfile

# (what, source, options, expectations). A source with the label "done"
# runs until it; the others run until they halt.
CASES = [
    ("a bank switch by a bit write (ucsim keeps the old bank)",
     " setb rs0\n mov r1,#50h\n sjmp $", [], "iram[09h]=50h iram[01h]=0 R1=50h"),
    ("P follows A after a write of PSW (ucsim keeps the written bit)",
     " mov a,#0feh\n mov psw,#0\n sjmp $", [], "PSW=01h"),
    ("POP SP: the popped byte, then the decrement (ucsim leaves it out)",
     " mov sp,#30h\n mov 30h,#40h\n pop sp\n sjmp $", [], "SP=3Fh"),
    ("timer 1 runs beside timer 0's mode 3 whatever TR1 says (ucsim stops it)",
     " mov tmod,#23h\n nop\n nop\n nop\n nop\n sjmp $", ["--steps", "6"], "TL1>=3 TR1=0"),
    ("timer 1's overflow sets no TF1 while TH0 owns it (ucsim sets it)",
     " mov tmod,#23h\n mov th1,#0feh\n mov tl1,#0feh\n setb tr1\n nop\n nop\n nop\n nop\ndone: sjmp done",
     [], "TF1=0 TH0=4"),
    ("MOVC A,@A+DPTR wraps round past FFFFh (ucsim reads 00h)",
     " mov dptr,#0fff0h\n mov a,#20h\n movc a,@a+dptr\n sjmp $\n org 10h\n db 5ah", [], "A=5Ah"),
    ("a level-triggered INT1 released in its routine asks no more (ucsim answers once more)",
     " ljmp main\n org 13h\n inc r4\n cjne r4,#3,still\n setb p3.3\nstill: reti\n"
     " org 30h\nmain: mov ie,#84h\n clr p3.3\nwait: cjne r4,#3,wait\n nop\n nop\n nop\n clr ea\ndone: sjmp done",
     [], "R4=3 IE1=0"),
    ("an interrupt answers the poll in the cycle after its flag's (ucsim answers at once)",
     " ljmp main\n org 3\n reti\n org 30h\nmain: mov ie,#81h\n setb it0\n clr p3.2\n nop\n nop\n nop",
     ["--steps", "6"], "PC=3 SP=9 iram[8]=39h"),
    ("mode 2 sends at 1/64 of the clock: TI about 53 cycles after the write (ucsim: 30)",
     " mov scon,#80h\n mov sbuf,#55h\nw: inc r3\n jnb ti,w\ndone: sjmp done", [], "R3>=17 R3<=18"),
    ("the receiver takes the line's bytes, no faster than its baud rate (not in ucsim's runs)",
     " ljmp main\n org 23h\n jnb ri,x\n clr ri\n mov @r0,sbuf\n inc r0\n inc r3\nx: reti\n"
     " org 30h\nmain: mov tmod,#20h\n mov th1,#0ffh\n mov tl1,#0ffh\n setb tr1\n mov r0,#40h\n"
     " mov scon,#50h\n mov ie,#90h\nwait: cjne r3,#4,wait\n clr ea\ndone: sjmp done",
     ["--serial-in", "{line}"], "iram[40h]=41h iram[41h]=42h iram[42h]=01h iram[43h]=7Ah cycles>=1280"),
    ("idle with INT0 held low: the interrupt ends it at once, RETI returns after the write of PCON"
     " (ucsim ignores IDL)",
     " ljmp main\n org 3\n inc r2\n cjne r2,#3,x\n clr ex0\nx: reti\n"
     " org 30h\nmain: mov ie,#81h\n orl pcon,#1\n inc r3\n inc r3\n mov 40h,pcon\ndone: sjmp done",
     ["--pin", "P3.2=0"], "R2=3 R3=2 iram[40h]=0 PCON=0"),
    ("a pin driven low reads low; ORL on the port reads the latch",
     " mov a,p1\n orl p1,#0\n sjmp $", ["--pin", "P1.0=0"], "A=0FEh P1=0FFh P1.0=1"),
]


def main():
    if len(sys.argv) != 2:
        print("usage: documented.py KASM51_SIM")
        return 1
    kasm51_sim = os.path.abspath(sys.argv[1])
    if not os.access(kasm51_sim, os.X_OK):
        print("kasm51-sim is not built (%s): skipped" % kasm51_sim)
        return 77
    status = 0
    with tempfile.TemporaryDirectory(prefix="kasm51-documented.") as work:
        line = os.path.join(work, "line.bin")
        with open(line, "wb") as f:
            f.write(b"AB\x01z")
        for n, (what, source, options, expect) in enumerate(CASES):
            path = os.path.join(work, "case%d.asm" % n)
            with open(path, "w") as f:
                f.write(source + "\n end\n")
            command = [kasm51_sim, path] + [o.replace("{line}", line) for o in options]
            if "done:" in source:
                command += ["--until", "done"]
            command += ["--expect", expect]
            result = subprocess.run(command, capture_output=True, text=True, timeout=60)
            if result.returncode == 0:
                print("ok: " + what)
            else:
                status = 1
                print("FAIL: %s\n  %s\n%s%s" % (what, " ".join(command[1:]), result.stdout, result.stderr))
    return status


if __name__ == "__main__":
    sys.exit(main())
