#!/usr/bin/env python3
"""The programs made for the timers (modes 0-3, GATE, counting), the
external interrupts (edge and level), the serial port's transmitter (each
mode) and the interrupt priorities (tests/sim/peripherals/*.asm), run in
kasm51-sim and in the ucsim simulator s51. A program's first line says how
they are compared:

  ; compare: steps
      no interrupts: after each of a series of step counts PC, the
      registers, internal RAM, every SFR and the machine cycles must agree,
      and at the end the bytes sent on the serial line;
  ; compare: done RANGE...
      with interrupts: both run until the label "done" and the internal RAM
      in each RANGE (e.g. 40h-4Fh) and the bytes sent must agree. ucsim
      takes an interrupt at once after the instruction that set its flag
      (the 8051 polls the flag in the next machine cycle and answers at the
      end of the instruction that holds that cycle) and counts the entry
      and the routine's first instruction as one step, so a run with
      interrupts is compared by what the program leaves behind.

  peripherals.py KASM51 KASM51_HEX KASM51_SIM [PROGRAM.asm...]

The programs are assembled by kasm51 and made Intel HEX by kasm51-hex.
Exits 0 when all agree, 1 on a difference, 77 (skipped) when s51 or a
program is missing.
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simulators as sims  # noqa: E402

# Densest where the set-up ends.
STEPS = [1, 5, 10, 15, 20, 30, 40, 50, 75, 100, 150, 200, 300, 400, 500,
         750, 1000, 1500, 2000, 3000, 5000]


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip().splitlines()[-1])
        return 1
    kasm51, kasm51_hex, kasm51_sim = (os.path.abspath(p) for p in sys.argv[1:4])
    missing = sims.tools_missing(kasm51_sim)
    for tool in (kasm51, kasm51_hex):
        if not os.access(tool, os.X_OK):
            missing.append(tool)
    if missing:
        print("not installed: %s: skipped" % ", ".join(missing))
        return 77
    here = os.path.dirname(os.path.abspath(__file__))
    sources = sys.argv[4:] or sorted(glob.glob(os.path.join(here, "peripherals", "*.asm")))
    status = 0
    with tempfile.TemporaryDirectory(prefix="kasm51-peripherals.") as work:
        for source in sources:
            name = os.path.basename(source)[:-4]
            hex_path = assemble(kasm51, kasm51_hex, source, work)
            if hex_path is None:
                status = 1
                continue
            with open(source) as f:
                how = f.readline().split()[2:]
            if how[:1] == ["steps"]:
                failed = compare_steps(kasm51_sim, hex_path, name, work)
            else:
                failed = compare_done(kasm51_sim, hex_path, source, name, how[1:], work)
            if failed:
                status = 1
    return status


def compare_steps(kasm51_sim, hex_path, name, work):
    failed = 0
    for steps in STEPS:
        mine_out = os.path.join(work, "%s.%d.kasm51" % (name, steps))
        theirs_out = os.path.join(work, "%s.%d.s51" % (name, steps))
        open(theirs_out, "w").close()
        theirs = sims.run_s51([(hex_path, [], steps)], work=work, serial_out=theirs_out)[0]
        mine = sims.run_kasm51_sim(kasm51_sim, hex_path, steps, extra=["--serial-out", mine_out])
        diffs = sims.compare(mine, theirs)
        # ucsim writes a byte to its line when the byte has gone, kasm51-sim
        # when it starts: the lines are compared at the end.
        sent = read(mine_out), read(theirs_out)
        if steps == STEPS[-1] and sent[0] != sent[1]:
            diffs.append("serial line: kasm51-sim %s, s51 %s" % (sent[0].hex(" "), sent[1].hex(" ")))
        if diffs:
            failed += 1
            if failed <= 2:
                print("%s after %d steps:" % (name, steps))
                print("\n".join("  " + d for d in diffs[:30]))
    print("%s: %d of %d step counts agree" % (name, len(STEPS) - failed, len(STEPS)))
    return failed


def compare_done(kasm51_sim, hex_path, source, name, ranges, work):
    listing = read(hex_path[:-4] + ".lst").decode("latin-1")
    found = re.search(r"^ *DONE: +([0-9A-F]+)$", listing, re.M)
    if not found:
        print("%s: the listing defines no label done" % name)
        return 1
    done = int(found.group(1), 16)
    mine_out, theirs_out = (os.path.join(work, name + ext) for ext in (".kasm51", ".s51"))
    open(theirs_out, "w").close()
    theirs = sims.run_s51([(hex_path, ["break 0x%x" % done], "run")], work=work,
                          serial_out=theirs_out, timeout=60)[0]
    result = subprocess.run([kasm51_sim, source, "--until", "done", "--dump", "--serial-out", mine_out],
                            capture_output=True, timeout=60)
    out = result.stdout.decode("latin-1")
    mine = sims.read_dump(out[out.rfind("stop: "):])
    diffs = []
    if "error" in theirs:
        diffs.append(theirs["error"])
    else:
        if theirs["pc"] != done:
            diffs.append("s51 stopped at %s, not at done (%04Xh)" % (sims.hex4(theirs["pc"]), done))
        if mine.get("pc") != done:
            diffs.append("kasm51-sim: %s, not at done (%04Xh)" % (mine.get("stop"), done))
        for r in ranges:
            low, high = (int(x.rstrip("hH"), 16) for x in r.split("-"))
            for a in range(low, high + 1):
                m, t = (mine["iram"][a] if len(mine["iram"]) > a else None), theirs["iram"][a]
                if m != t:
                    diffs.append("iram[%02Xh]: kasm51-sim %s, s51 %02Xh" % (a, m if m is None else "%02Xh" % m, t))
    sent = read(mine_out), read(theirs_out)
    if sent[0] != sent[1]:
        diffs.append("serial line: kasm51-sim %s, s51 %s" % (sent[0].hex(" "), sent[1].hex(" ")))
    print("%s: %s at done (%s)" % (name, "differs" if diffs else "agrees", " ".join(ranges)))
    for d in diffs[:30]:
        print("  " + d)
    return 1 if diffs else 0


def assemble(kasm51, kasm51_hex, source, work):
    name = os.path.basename(source)[:-4]
    with open(source) as f, open(os.path.join(work, name + ".asm"), "w") as g:
        g.write(f.read())
    result = subprocess.run([kasm51, name + ".asm", name + ".lst", name + ".obj"], cwd=work,
                            stdin=subprocess.DEVNULL, capture_output=True)
    err = os.path.join(work, name + ".err")
    if result.returncode != 0 or (os.path.exists(err) and os.path.getsize(err)):
        print("%s: kasm51 failed: %s" % (name, read(err).decode(errors="replace")))
        return None
    if subprocess.run([kasm51_hex, name + ".obj", name + ".hex"], cwd=work).returncode != 0:
        print("%s: kasm51-hex failed" % name)
        return None
    return os.path.join(work, name + ".hex")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


if __name__ == "__main__":
    sys.exit(main())
