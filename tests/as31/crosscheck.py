#!/usr/bin/env python3
"""Cross-check of kasm51's instruction encodings against as31.

Writes one program that holds every defined 8051 opcode (all but A5h) twice,
in kasm51's dialect and in as31's syntax, assembles both, and compares the
two images address by address. Operands exercise every register, both
indirect registers, direct addresses, bit addresses, immediates, absolute
targets in more than one 2 KB page, and relative targets forward and
backward at both ends of their reach (-128 and +127).

Besides the byte comparison the script checks its own layout: it knows the
length of every 8051 opcode, computes where each instruction lands, and
requires both images to hold the intended opcode there, so a shifted image
cannot pass by accident.

Usage: crosscheck.py KASM51 [--keep DIR]
Exit status: 0 when the images agree, 1 when they differ or a tool fails,
77 (skipped) when as31 is not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

# Where the two dialects are written differently on purpose, every entry
# names one of these reasons; the summary lists how often each was used.
DIFFERENCES = {
    "acc-source": "kasm51 accepts A as the source of an A,src instruction and "
    "encodes it as the direct address E0h (MOV A,A is E5 E0); as31 rejects "
    "'mov a, a' and 'xch a, a', so as31 is given 'acc', the same address.",
    "raw-offset": "a number as kasm51's relative operand is the offset itself "
    "('sjmp 5', 'sjmp +5', 'sjmp -128'), while as31 reads a number as the "
    "target address; as31 is given '*+L+offset' (L the instruction length).",
    "dollar": "kasm51 writes the instruction's own address as '$', as31 as '*'.",
    "push-a": "kasm51 takes PUSH/POP's operand as an address, so 'push a' is "
    "PUSH ACC through the built-in name a (E0h); as31 is given 'acc'.",
}

# Length of every 8051 instruction by opcode (rows 0xh..Fxh, columns
# x0h..xFh); 0 marks the undefined opcode A5h.
LENGTHS = [
    "1231121111111111",  # 00 NOP AJMP LJMP RR, INC A dir @Ri Rn
    "3231121111111111",  # 10 JBC ACALL LCALL RRC, DEC A dir @Ri Rn
    "3211221111111111",  # 20 JB AJMP RET RL, ADD A,src
    "3211221111111111",  # 30 JNB ACALL RETI RLC, ADDC A,src
    "2223221111111111",  # 40 JC AJMP, ORL dir,A dir,#; ORL A,src
    "2223221111111111",  # 50 JNC ACALL, ANL
    "2223221111111111",  # 60 JZ AJMP, XRL
    "2221232222222222",  # 70 JNZ ACALL ORL C,bit JMP, MOV A,# dir,# @Ri,# Rn,#
    "2221132222222222",  # 80 SJMP AJMP ANL C,bit MOVC DIV, MOV dir,dir dir,@Ri dir,Rn
    "3221221111111111",  # 90 MOV DPTR AJMP MOV bit,C MOVC, SUBB A,src
    "2221102222222222",  # A0 ORL C,/bit AJMP MOV C,bit INC DPTR MUL (A5), MOV @Ri,dir Rn,dir
    "2221333333333333",  # B0 ANL C,/bit ACALL CPL bit CPL C, CJNE
    "2221121111111111",  # C0 PUSH AJMP CLR bit CLR C SWAP, XCH A,src
    "2221131122222222",  # D0 POP ACALL SETB bit SETB C DA DJNZ dir XCHD, DJNZ Rn
    "1211121111111111",  # E0 MOVX AJMP MOVX CLR A, MOV A,src
    "1211121111111111",  # F0 MOVX ACALL MOVX CPL A, MOV dir,A @Ri,A Rn,A
]


def opcode_length(opcode):
    return int(LENGTHS[opcode >> 4][opcode & 0xF])


class Program:
    """The program in both dialects, with the address of every line."""

    def __init__(self):
        self.kasm = []
        self.as31 = []
        self.address = 0
        self.instructions = []  # (address, opcode, kasm text)
        self.reasons = {}
        self.pending_label = None

    def _emit(self, kasm, as31, size):
        label = self.pending_label
        self.pending_label = None
        self.kasm.append((label + ": " if label else "        ") + kasm)
        self.as31.append((label + ":\t" if label else "\t") + as31)
        self.address = (self.address + size) & 0xFFFF

    def label(self, name):
        """Names the next line (kasm51 wants a statement after a label)."""
        assert len(name) <= 8 and self.pending_label is None
        self.pending_label = name

    def org(self, address):
        assert self.pending_label is None and address >= self.address
        self.kasm.append("        org %04xh" % address)
        self.as31.append("\t.org 0x%04x" % address)
        self.address = address

    def ins(self, opcode, kasm, as31=None, reason=None):
        """One instruction; `as31` is needed only where the dialects differ."""
        assert (as31 is None) == (reason is None), kasm
        if reason:
            assert reason in DIFFERENCES
            self.reasons[reason] = self.reasons.get(reason, 0) + 1
        self.instructions.append((self.address, opcode, kasm))
        self._emit(kasm, as31 or kasm, opcode_length(opcode))

    def fill(self, count):
        """`count` data bytes (DB), a pattern that no shift can match."""
        while count > 0:
            n = min(count, 16)
            items = ["%03xh" % ((self.address + i) * 7 + 0x35 & 0xFF) for i in range(n)]
            self._emit("db " + ",".join(items), ".byte " + ", ".join(items), n)
            count -= n

    def end(self):
        self._emit("end", ".end", 0)


# Operand sets. Direct addresses and bits are written as numbers and as the
# built-in names that both assemblers know.
REGISTERS = ["r%d" % n for n in range(8)]
DIRECTS = ["30h", "0", "7fh", "80h", "0ffh", "psw", "b", "sp", "dpl", "p1"]
BITS = [("0", 0x00), ("7fh", 0x7F), ("80h", 0x80), ("0ffh", 0xFF),
        ("p1.0", 0x90), ("acc.7", 0xE7), ("psw.3", 0xD3), ("ea", 0xAF),
        ("cy", 0xD7), ("tcon.5", 0x8D)]
IMMEDIATES = ["#0", "#0ffh", "#5ah", "#10", "#1010b"]


def cycle(items, i):
    return items[i % len(items)]


def accumulator_forms(p):
    """A,src for the eight instructions that share the source operand."""
    bases = [("add", 0x00), ("addc", 0x10), ("subb", 0x70), ("orl", 0x20),
             ("anl", 0x30), ("xrl", 0x40), ("xch", 0xA0), ("mov", 0xC0)]
    for k, (mnemonic, base) in enumerate(bases):
        for n in range(8):
            p.ins(base + 0x28 + n, "%s a,r%d" % (mnemonic, n))
        for i in range(2):
            p.ins(base + 0x26 + i, "%s a,@r%d" % (mnemonic, i))
        if mnemonic != "xch":  # there is no XCH A,#data
            immediate = 0x74 if mnemonic == "mov" else base + 0x24
            p.ins(immediate, "%s a,%s" % (mnemonic, cycle(IMMEDIATES, k)))
        p.ins(base + 0x25, "%s a,%s" % (mnemonic, cycle(DIRECTS, k)))
        p.ins(base + 0x25, "%s a,a" % mnemonic, "%s a,acc" % mnemonic, "acc-source")


def logic_forms(p):
    for k, (mnemonic, base) in enumerate([("orl", 0x00), ("anl", 0x10), ("xrl", 0x20)]):
        p.ins(0x42 + base, "%s %s,a" % (mnemonic, cycle(DIRECTS, k + 3)))
        p.ins(0x43 + base, "%s %s,%s" % (mnemonic, cycle(DIRECTS, k + 5), cycle(IMMEDIATES, k + 1)))
        if mnemonic != "xrl":
            bit, _ = cycle(BITS, k + 4)
            p.ins(0x72 + base, "%s c,%s" % (mnemonic, bit))
            p.ins(0xA0 + base, "%s c,/%s" % (mnemonic, cycle(BITS, k + 6)[0]))


def inc_dec_forms(p):
    for k, (mnemonic, base) in enumerate([("inc", 0x00), ("dec", 0x10)]):
        p.ins(0x04 + base, "%s a" % mnemonic)
        p.ins(0x05 + base, "%s %s" % (mnemonic, cycle(DIRECTS, k + 2)))
        for i in range(2):
            p.ins(0x06 + base + i, "%s @r%d" % (mnemonic, i))
        for n in range(8):
            p.ins(0x08 + base + n, "%s r%d" % (mnemonic, n))
    p.ins(0xA3, "inc dptr")


def mov_forms(p):
    for n in range(8):
        p.ins(0xF8 + n, "mov r%d,a" % n)
        p.ins(0x78 + n, "mov r%d,%s" % (n, cycle(IMMEDIATES, n)))
        p.ins(0xA8 + n, "mov r%d,%s" % (n, cycle(DIRECTS, n)))
        p.ins(0x88 + n, "mov %s,r%d" % (cycle(DIRECTS, n + 1), n))
    for i in range(2):
        p.ins(0xF6 + i, "mov @r%d,a" % i)
        p.ins(0x76 + i, "mov @r%d,%s" % (i, cycle(IMMEDIATES, i + 2)))
        p.ins(0xA6 + i, "mov @r%d,%s" % (i, cycle(DIRECTS, i + 4)))
        p.ins(0x86 + i, "mov %s,@r%d" % (cycle(DIRECTS, i + 6), i))
    p.ins(0xF5, "mov 45h,a")
    p.ins(0x75, "mov 46h,#0c3h")
    p.ins(0x75, "mov p1,#1")
    p.ins(0x85, "mov 30h,40h")  # source first: 85 40 30
    p.ins(0x85, "mov psw,0ffh")
    for k in range(3):
        p.ins(0x92, "mov %s,c" % cycle(BITS, k)[0])
        p.ins(0xA2, "mov c,%s" % cycle(BITS, k + 5)[0])
    p.ins(0x90, "mov dptr,#1234h")
    p.ins(0x90, "mov dptr,#0ffffh")
    p.ins(0x90, "mov dptr,#0")
    p.ins(0x93, "movc a,@a+dptr")
    p.ins(0x83, "movc a,@a+pc")
    p.ins(0xE0, "movx a,@dptr")
    p.ins(0xF0, "movx @dptr,a")
    for i in range(2):
        p.ins(0xE2 + i, "movx a,@r%d" % i)
        p.ins(0xF2 + i, "movx @r%d,a" % i)
        p.ins(0xD6 + i, "xchd a,@r%d" % i)
    p.ins(0xC0, "push acc")
    p.ins(0xC0, "push a", "push acc", "push-a")
    p.ins(0xC0, "push 7fh")
    p.ins(0xD0, "pop psw")
    p.ins(0xD0, "pop 0")


def bit_and_accumulator_forms(p):
    p.ins(0xE4, "clr a")
    p.ins(0xC3, "clr c")
    p.ins(0xF4, "cpl a")
    p.ins(0xB3, "cpl c")
    p.ins(0xD3, "setb c")
    for k, (bit, _) in enumerate(BITS):
        p.ins([0xC2, 0xB2, 0xD2][k % 3], "%s %s" % (["clr", "cpl", "setb"][k % 3], bit))
    for opcode, text in [(0xA4, "mul ab"), (0x84, "div ab"), (0xC4, "swap a"),
                         (0xD4, "da a"), (0x03, "rr a"), (0x13, "rrc a"),
                         (0x23, "rl a"), (0x33, "rlc a"), (0x73, "jmp @a+dptr"),
                         (0x22, "ret"), (0x32, "reti"), (0x00, "nop")]:
        p.ins(opcode, text)


def long_forms(p):
    for target in ["0", "1234h", "0ffffh", "start", "gend+3"]:
        p.ins(0x02, "ljmp " + target)
        p.ins(0x12, "lcall " + target)


def absolute_forms(p, page):
    """AJMP and ACALL to every value of address bits 10..8 in one page."""
    for high in range(8):
        target = page | high << 8 | (0x5A + high * 0x13 & 0xFF)
        p.ins(0x01 + high * 0x20, "ajmp %05xh" % target)
        p.ins(0x11 + high * 0x20, "acall %05xh" % target)


# Relative forms: (opcode, length, kasm text with {} for the target).
RELATIVE_FORMS = [
    (0x80, 2, "sjmp {}"), (0x60, 2, "jz {}"), (0x70, 2, "jnz {}"),
    (0x40, 2, "jc {}"), (0x50, 2, "jnc {}"),
    (0x20, 3, "jb p1.0,{}"), (0x30, 3, "jnb acc.7,{}"), (0x10, 3, "jbc 7fh,{}"),
    (0xD5, 3, "djnz 30h,{}"), (0xB4, 3, "cjne a,#5ah,{}"), (0xB5, 3, "cjne a,p1,{}"),
] + [(0xD8 + n, 2, "djnz r%d,{}" % n) for n in range(8)] \
  + [(0xB6 + i, 3, "cjne @r%d,#0ffh,{}" % i) for i in range(2)] \
  + [(0xB8 + n, 3, "cjne r%d,#%d,{}" % (n, n * 31), ) for n in range(8)]


def relative_forms(p):
    """Every relative form at both ends of its reach, to labels: block k
    jumps back 128 bytes to its own start and forward 127 bytes to the
    start of block k + 1."""
    for k, (opcode, length, text) in enumerate(RELATIVE_FORMS):
        p.label("bk%02d" % k)
        p.fill(128 - length)
        p.ins(opcode, text.format("bk%02d" % k))  # offset -128
        p.ins(opcode, text.format("bk%02d" % (k + 1)))  # offset +127
        p.fill(127)
    p.label("bk%02d" % len(RELATIVE_FORMS))
    p.ins(0x00, "nop")


def relative_spellings(p):
    """'$' forms, raw offsets, names with an offset, and labels near by."""
    forms = RELATIVE_FORMS[::3]
    for k, (opcode, length, text) in enumerate(forms):
        group = "g%02d" % k
        p.label(group)
        p.ins(opcode, text.format("$"), text.format("*"), "dollar")
        p.ins(opcode, text.format("$+%d" % (length + 127)),
              text.format("*+%d" % (length + 127)), "dollar")
        p.ins(opcode, text.format("$-%d" % (128 - length)),
              text.format("*-%d" % (128 - length)), "dollar")
        for offset, spelled in [(5, "5"), (127, "127"), (9, "+9"), (-128, "-128"), (-3, "-3"), (0, "-0")]:
            p.ins(opcode, text.format(spelled), text.format("*%+d" % (length + offset)), "raw-offset")
        p.ins(opcode, text.format(group))
        p.ins(opcode, text.format(group + "+1"))
        p.ins(opcode, text.format("g%02d" % (k + 1) if k + 1 < len(forms) else "gend"))
    p.label("gend")
    p.ins(0x00, "nop")


def build():
    p = Program()
    p.label("start")
    p.ins(0x00, "nop")
    accumulator_forms(p)
    logic_forms(p)
    inc_dec_forms(p)
    mov_forms(p)
    bit_and_accumulator_forms(p)
    long_forms(p)
    relative_spellings(p)
    absolute_forms(p, 0x0000)  # still in the first 2 KB page
    assert p.address < 0x0800 - 2, "the first page is full: %04x" % p.address
    relative_forms(p)
    # Across a page boundary the target's page is that of the instruction
    # that follows, not the one of the AJMP itself.
    edge = (p.address + 5 + 0x7FF) & 0xF800
    p.org(edge - 5)
    p.ins(0x01, "ajmp %05xh" % (edge - 0x800 + 0xAB))  # next at edge-3
    p.ins(0xE1, "ajmp %05xh" % (edge - 1))  # next at edge-1
    p.ins(0xF1, "acall %05xh" % (edge + 0x7FF))  # next at edge+1: the new page
    absolute_forms(p, edge)
    p.ins(0x00, "nop")
    p.end()
    return p


def run(cmd, cwd, stdin=""):
    return subprocess.run(cmd, cwd=cwd, input=stdin, capture_output=True, text=True)


def kasm51_image(kasm51, work, source):
    with open(os.path.join(work, "prog.asm"), "w") as f:
        f.write(source)
    r = run([kasm51, "prog.asm", "prog.lst", "prog.obj"], work, "n\n")
    if r.returncode != 0:
        sys.exit("kasm51 failed (status %d):\n%s" % (r.returncode, r.stdout[-3000:]))
    text = open(os.path.join(work, "prog.obj")).read()
    start, end = int(text[0:4], 16), int(text[4:8], 16)
    data = bytes.fromhex(text[8:])
    image = {start + i: b for i, b in enumerate(data)}
    return image, start, end


def as31_image(work, source):
    with open(os.path.join(work, "as31prog.asm"), "w") as f:
        f.write(source)
    r = run(["as31", "-l", "-Fhex", "as31prog.asm"], work)
    hex_path = os.path.join(work, "as31prog.hex")
    complaints = "rror" in r.stdout + r.stderr or "Warning" in r.stdout + r.stderr
    if r.returncode != 0 or complaints or not os.path.exists(hex_path):
        sys.exit("as31 failed (status %d):\n%s%s" % (r.returncode, r.stdout, r.stderr))
    image = {}
    for line in open(hex_path):
        line = line.strip()
        m = re.fullmatch(r":([0-9A-Fa-f]{2})([0-9A-Fa-f]{4})([0-9A-Fa-f]{2})([0-9A-Fa-f]*)", line)
        if not m:
            sys.exit("as31: unreadable HEX record " + line)
        record = bytes.fromhex(line[1:])
        if sum(record) & 0xFF:
            sys.exit("as31: bad HEX checksum " + line)
        count, address, kind = record[0], record[1] << 8 | record[2], record[3]
        if kind == 1:
            break
        for i, b in enumerate(record[4:4 + count]):
            image[address + i] = b
    return image


def compare(p, kasm, kasm_start, kasm_end, as31):
    failures = []
    for address in sorted(set(kasm) | set(as31)):
        k, a = kasm.get(address), as31.get(address)
        if a is None and k == 0:
            continue  # the object file fills the gaps that ORG leaves
        if k != a:
            failures.append("%04X: kasm51 %s, as31 %s" % (
                address, "--" if k is None else "%02X" % k, "--" if a is None else "%02X" % a))
    if kasm_start != 0 or kasm_end != p.address:
        failures.append("kasm51 header %04X-%04X, expected 0000-%04X" % (kasm_start, kasm_end, p.address))
    for address, opcode, text in p.instructions:
        for name, image in [("kasm51", kasm), ("as31", as31)]:
            if image.get(address) != opcode:
                failures.append("%04X %s: %s has no opcode %02X here" % (address, text, name, opcode))
    return failures


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        sys.exit(__doc__)
    kasm51 = os.path.abspath(args[0])
    keep = args[args.index("--keep") + 1] if "--keep" in args else None
    if shutil.which("as31") is None:
        print("as31 is not installed: the cross-check is skipped (apt-get install as31)")
        return SKIPPED

    p = build()
    covered = {opcode for _, opcode, _ in p.instructions}
    missing = [op for op in range(256) if op != 0xA5 and op not in covered]
    if missing or 0xA5 in covered:
        print("opcodes not covered: " + " ".join("%02X" % op for op in missing))
        return 1

    work = keep or tempfile.mkdtemp(prefix="kasm51-as31-")
    os.makedirs(work, exist_ok=True)
    try:
        kasm, start, end = kasm51_image(kasm51, work, "\n".join(p.kasm) + "\n")
        as31 = as31_image(work, "\n".join(p.as31) + "\n")
        failures = compare(p, kasm, start, end, as31)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)

    print("%d instructions, %d opcodes, %d bytes compared" % (
        len(p.instructions), len(covered), len(as31)))
    for reason, count in sorted(p.reasons.items()):
        print("written differently on purpose (%d): %s" % (count, DIFFERENCES[reason]))
    if failures:
        print("%d differences:" % len(failures))
        print("\n".join(failures[:60]))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
