"""Running a program in kasm51-sim and in the ucsim simulator s51, and
comparing the states they end in.

A state is a dict: pc, cycles (machine cycles), iram (list of bytes) and
sfr (a dict from SFR address to its value). s51 runs many programs in one
process (it starts in a few milliseconds, but thousands of starts add up):
each is reset, its code memory filled with FFh (as an erased EPROM reads)
before its Intel HEX is loaded, its internal and external RAM cleared
(ucsim fills them with random bytes), and stepped.
"""

import os
import re
import shutil
import subprocess

import random_programs as rp


def intel_hex(code, address=0):
    lines = []
    for start in range(0, len(code), 16):
        chunk = code[start:start + 16]
        a = address + start
        record = [len(chunk), a >> 8 & 0xFF, a & 0xFF, 0] + list(chunk)
        lines.append(":" + "".join("%02X" % b for b in record) +
                     "%02X" % (-sum(record) & 0xFF))
    lines.append(":00000001FF")
    return "\n".join(lines) + "\n"


def tools_missing(kasm51_sim):
    missing = []
    if not shutil.which("s51"):
        missing.append("s51 (Debian package sdcc-ucsim)")
    if not (kasm51_sim and os.access(kasm51_sim, os.X_OK)):
        missing.append("kasm51-sim (%s)" % kasm51_sim)
    return missing


MARK = 7340000       # `expression MARK+i` answers a line of its own


def run_s51(runs, chip="8051", work=".", serial_out="/dev/null", timeout=600):
    """RUNS: [(hex path, commands before the steps, steps)]. The states
    after them, in order. No pin is driven from outside (all read high
    unless their latch is 0); what the serial port sends goes to
    SERIAL_OUT."""
    top = 0xFF if chip == "8052" else 0x7F
    script = []
    for i, (path, setup, steps) in enumerate(runs):
        script += ["reset", "fill rom 0 0xffff 0xff", 'file "%s"' % os.path.abspath(path),
                   "fill iram 0 0x%x 0" % top, "fill xram 0 0xffff 0"]
        script += setup
        run = steps if isinstance(steps, str) else "step %d" % steps
        script += ["expression %d" % (MARK + 2 * i), run,
                   "dump /h iram 0 0x%x 16" % top, "dump /h sfr 0x80 0xff 16",
                   "expression %d" % (MARK + 2 * i + 1)]
    script.append("quit")
    commands = os.path.join(work, "s51_commands.txt")
    with open(commands, "w") as f:
        f.write("\n".join(script) + "\n")
    result = subprocess.run(
        ["s51", "-q", "-b", "-t", chip, "-S", "in=/dev/null,out=" + serial_out, "-C", commands],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
        timeout=timeout)
    text = result.stdout.decode("latin-1")
    return parse_s51(text, len(runs), top)


def parse_s51(text, count, top):
    states = []
    lines = text.splitlines()
    marks = {}
    for n, line in enumerate(lines):
        if line.isdigit():
            marks[int(line)] = n
    for i in range(count):
        begin, end = marks.get(MARK + 2 * i), marks.get(MARK + 2 * i + 1)
        if begin is None or end is None:
            states.append({"error": "s51 gave no answer for run %d" % i})
            continue
        state = {"pc": None}
        ticks = 0
        rows = []       # the internal RAM's rows, then the SFRs' (8052: both 80h-F0h)
        for line in lines[begin:end]:
            m = re.match(r"^Stop at 0x([0-9a-f]+):", line)
            if m:
                state["pc"] = int(m.group(1), 16)
            # "step" says "... stepped N ticks" and "Simulated N ticks",
            # "run" only the second.
            m = re.match(r"^Stop at .*stepped (\d+) ticks", line) or \
                re.match(r"^Simulated (\d+) ticks", line)
            if m:
                ticks = int(m.group(1))
                continue
            m = re.match(r"^0x([0-9a-f]{2}) ((?:[0-9a-f]{2} ){15}[0-9a-f]{2})", line)
            if m:
                rows.append((int(m.group(1), 16), [int(x, 16) for x in m.group(2).split()]))
        iram_rows = (top + 1) // 16
        expected = [16 * i for i in range(iram_rows)] + [0x80 + 16 * i for i in range(8)]
        if [a for a, _ in rows] != expected:
            state["error"] = "s51's dumps are not what was asked for"
        elif ticks % 12:
            state["error"] = "s51 stepped %d ticks, not whole machine cycles" % ticks
        else:
            state["cycles"] = ticks // 12
            state["iram"] = [b for _, row in rows[:iram_rows] for b in row]
            state["sfr_bytes"] = [b for _, row in rows[iram_rows:] for b in row]
        states.append(state)
    return states


def read_dump(text):
    """kasm51-sim --dump: the same kind of state."""
    state = {"iram": [], "sfr": {}, "pins": {}}
    section = None
    for line in text.splitlines():
        if line.startswith("stop: "):
            state["stop"] = line[6:]
        elif line == "iram:":
            section = "iram"
        elif line == "sfr:":
            section = "sfr"
        elif line.startswith("pins:"):
            section = None
            for name, value in re.findall(r"(\w+)=([0-9A-F]+)h", line):
                state["pins"][name] = int(value, 16)
        elif line.startswith("serial:"):
            section = None
            state["serial"] = line
        elif section == "iram":
            m = re.match(r"^([0-9A-F]{2}): ((?:[0-9A-F]{2} ?){16})$", line)
            if m:
                state["iram"] += [int(x, 16) for x in m.group(2).split()]
        elif section == "sfr":
            for name, value in re.findall(r"(\w+)=([0-9A-F]+)h", line):
                state["sfr"][name] = int(value, 16)
        else:
            for name, value in re.findall(r"(\w+)=([0-9A-F]+)h", line):
                state.setdefault("regs", {})[name] = int(value, 16)
            m = re.search(r"cycles=(\d+) instructions=(\d+)", line)
            if m:
                state["cycles"] = int(m.group(1))
                state["instructions"] = int(m.group(2))
            m = re.search(r"\bp=([01])\b", line)
            if m:
                state["p_flag"] = int(m.group(1))
    regs = state.get("regs", {})
    state["pc"] = regs.get("pc")
    return state


def run_kasm51_sim(kasm51_sim, path, steps, chip="8051", extra=()):
    command = [kasm51_sim, path, "--steps", str(steps), "--dump"]
    if chip != "8051":
        command += ["--chip", chip]
    command += list(extra)
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    out = result.stdout.decode("latin-1")
    # The dump follows whatever the program sent on its serial line.
    start = out.rfind("stop: ")
    state = read_dump(out[start:] if start >= 0 else "")
    state["status"] = result.returncode
    state["stderr"] = result.stderr.decode("latin-1")
    return state


def compare(kasm, ucsim, chip="8051", ignore_sfrs=()):
    """The differences between the two states, as lines of text."""
    if "error" in ucsim:
        return [ucsim["error"]]
    if not kasm.get("iram"):
        return ["kasm51-sim gave no dump (exit %s): %s" % (kasm.get("status"),
                                                           kasm.get("stderr", "").strip())]
    diffs = []
    if kasm["pc"] != ucsim["pc"]:
        diffs.append("PC: kasm51-sim %s, s51 %s" % (hex4(kasm["pc"]), hex4(ucsim["pc"])))
    if kasm.get("cycles") != ucsim["cycles"]:
        diffs.append("cycles: kasm51-sim %s, s51 %s" % (kasm.get("cycles"), ucsim["cycles"]))
    for a, (mine, theirs) in enumerate(zip(kasm["iram"], ucsim["iram"])):
        if mine != theirs:
            diffs.append("iram[%02Xh]: kasm51-sim %02Xh, s51 %02Xh" % (a, mine, theirs))
    if len(kasm["iram"]) != len(ucsim["iram"]):
        diffs.append("iram: kasm51-sim %d bytes, s51 %d" % (len(kasm["iram"]), len(ucsim["iram"])))
    sfrs = rp.SFRS_8052 if chip == "8052" else rp.SFRS_8051
    for address in sfrs:
        name = rp.SFR_NAMES[address]
        if name in ignore_sfrs:
            continue
        mine = kasm["sfr"].get(name)
        theirs = ucsim["sfr_bytes"][address - 0x80]
        if mine != theirs:
            diffs.append("%s: kasm51-sim %s, s51 %02Xh" % (
                name, "%02Xh" % mine if mine is not None else "missing", theirs))
    # The documented parity flag: P is the parity of A after every instruction.
    a, psw = kasm["sfr"].get("ACC"), kasm["sfr"].get("PSW")
    if a is not None and psw is not None and psw & 1 != rp.parity(a):
        diffs.append("kasm51-sim: P=%d with A=%02Xh" % (psw & 1, a))
    return diffs


def hex4(value):
    return "None" if value is None else "%04Xh" % value
