"""Random 8051 programs for comparing kasm51-sim with the ucsim simulator s51.

A program is made of units: one instruction, or a few that belong together
(the set-up of R0 before an @R0 access, a PUSH with its POP, a counted loop,
a call of a subroutine that returns). Every branch in the stream jumps
forward over whole units, and every unit leaves SP as it found it, so a
program always runs through to its final loop ("NOP / SJMP back"), which
is not a jump to itself: both simulators execute exactly the number of
instructions asked for.

Every opcode but A5h is made, with the cases simulators get wrong: DA A
after ADD and ADDC, SUBB with a borrow and the auxiliary carry, DIV by
zero, MUL overflow, rotates through the carry, CJNE's carry, DJNZ and INC
on SFRs, PUSH and POP of SP and ACC, MOVX through DPTR and through P2:Ri,
MOVC @A+PC and @A+DPTR, JMP @A+DPTR through a table and register bank
switches.

Left out, because ucsim 0.6.4 departs there from the 8051 as documented
(tests/sim/README.md lists them; tests/sim/departures.py checks the
documented behaviour on kasm51-sim alone):
  - RS0 and RS1 are changed only by byte writes of PSW (ORL, ANL, XRL with
    a constant, MOV PSW,#): ucsim keeps the old bank after a bit write;
  - nothing writes PSW.0 (P) with a value that is not the parity of A:
    ucsim keeps the value written; PSW is written as a byte only by those
    constants (ORL/XRL with bit 0 clear, ANL with bit 0 set, MOV PSW,#
    just after MOV A,# of the same parity) and by PUSH PSW / POP PSW with
    nothing between them; the bit P is never a destination;
  - no POP SP: ucsim leaves out the decrement after the popped byte;
  - no write of TMOD: with timer 0 in mode 3, timer 1 runs on the 8051
    (TR1 then belongs to TH0) and ucsim keeps it stopped while TR1 is 0;
  - MOVC A,@A+DPTR only where A+DPTR stays below 10000h: the 8051's
    16-bit address wraps round, ucsim reads 00h.

With timers=True timer 0 (mode 1) and timer 1 (mode 2) run through the
program, and it reads neither TCON nor its bits (where in its last cycle
an instruction looks at a flag is not documented; ucsim's JB/JNB see an
overflow of that cycle).

Kept out for other reasons: writes to PCON (idle, power down), to TCON,
SCON, SBUF, IE, IP and P3 (timers, serial port and interrupts get their
own programs, tests/sim/peripherals.py), to SP but by balanced units (the
stack must keep its return addresses), and to 50h-7Fh (loop counters
and the stack live there). Indirect addresses stay below 80h (the 8051 has
no RAM above; the 8052 programs use all 256 bytes).
"""

import random

# SFRs by address.
P0, SP, DPL, DPH, PCON, TCON, TMOD, TL0, TL1, TH0, TH1 = (
    0x80, 0x81, 0x82, 0x83, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D)
P1, SCON, SBUF, P2, IE, P3, IP, PSW, ACC, B = (
    0x90, 0x98, 0x99, 0xA0, 0xA8, 0xB0, 0xB8, 0xD0, 0xE0, 0xF0)
T2CON, RCAP2L, RCAP2H, TL2, TH2 = 0xC8, 0xCA, 0xCB, 0xCC, 0xCD

SFRS_8051 = [P0, SP, DPL, DPH, PCON, TCON, TMOD, TL0, TL1, TH0, TH1, P1,
             SCON, SBUF, P2, IE, P3, IP, PSW, ACC, B]
SFRS_8052 = SFRS_8051 + [T2CON, RCAP2L, RCAP2H, TL2, TH2]
SFR_NAMES = {
    P0: "P0", SP: "SP", DPL: "DPL", DPH: "DPH", PCON: "PCON", TCON: "TCON",
    TMOD: "TMOD", TL0: "TL0", TL1: "TL1", TH0: "TH0", TH1: "TH1", P1: "P1",
    SCON: "SCON", SBUF: "SBUF", P2: "P2", IE: "IE", P3: "P3", IP: "IP",
    PSW: "PSW", ACC: "ACC", B: "B", T2CON: "T2CON", RCAP2L: "RCAP2L",
    RCAP2H: "RCAP2H", TL2: "TL2", TH2: "TH2"}

# Where random writes may go: internal RAM below the reserved area, and
# the SFRs that start nothing.
RESERVED = 0x50                      # 50h-5Fh loop counters, 60h- the stack
# Not TMOD: with timer 0 in mode 3 the 8051 runs timer 1 whatever TR1 says
# (TR1 is TH0's then), and ucsim 0.6.4 keeps it stopped; the timer
# programs cover TMOD.
WRITABLE_SFRS = [P0, P1, P2, DPL, DPH, B, ACC, TL0, TH0, TL1, TH1]
LOOP_COUNTER = 0x57
# Bits: 00h-7Fh are 20h-2Fh; the SFR bits that may be written.
WRITABLE_SFR_BITS = ([P0 + i for i in range(8)] + [P1 + i for i in range(8)] +
                     [P2 + i for i in range(8)] + [ACC + i for i in range(8)] +
                     [B + i for i in range(8)] +
                     [PSW + 7, PSW + 6, PSW + 5, PSW + 2, PSW + 1])
READABLE_SFR_BITS = WRITABLE_SFR_BITS + [
    base + i for base in (P3, TCON, SCON, IE, IP, PSW) for i in range(8)]


def parity(value):
    return bin(value).count("1") & 1


class Program:
    """Instructions with their text and bytes; labels resolved at the end.

    An instruction's bytes are numbers or, for what is known only once the
    addresses are, ("rel", label), ("hi", label), ("lo", label) and
    ("a11", opcode, label) (AJMP and ACALL: the page bits join the opcode;
    ("lo", label) follows it).
    """

    def __init__(self):
        self.items = []          # (text, [byte or fixup]) or label name
        self.serial = 0

    def label(self):
        self.serial += 1
        return "L%d" % self.serial

    def place(self, name):
        self.items.append(name)

    def ins(self, text, *parts):
        self.items.append((text, list(parts)))

    def org(self, address):
        """Code from ADDRESS on; the gap before it is filled with FFh."""
        self.items.append(address)

    def assemble(self):
        """The code bytes from address 0 and a listing, one line each."""
        address, where = 0, {}
        for item in self.items:
            if isinstance(item, str):
                where[item] = address
            elif isinstance(item, int):
                assert address <= item, "code overlaps at %04Xh" % item
                address = item
            else:
                address += len(item[1])
        code, listing = bytearray(), []
        self.opcodes = set()
        for item in self.items:
            if isinstance(item, str):
                listing.append("%s:" % item)
                continue
            if isinstance(item, int):
                code += b"\xff" * (item - len(code))
                listing.append("        ORG %04Xh" % item)
                continue
            text, parts = item
            start = len(code)
            end = start + len(parts)
            for part in parts:
                if isinstance(part, int):
                    code.append(part)
                elif part[0] == "rel":
                    offset = where[part[1]] - end
                    assert -128 <= offset <= 127, "branch too far: " + text
                    code.append(offset & 0xFF)
                elif part[0] == "hi":
                    code.append(where[part[1]] >> 8)
                elif part[0] == "lo":
                    code.append(where[part[1]] & 0xFF)
                else:  # a11
                    target = where[part[2]]
                    assert target >> 11 == end >> 11, "AJMP/ACALL off its page"
                    code.append(part[1] | (target >> 8 & 7) << 5)
            self.opcodes.add(code[start])
            listing.append("%04X  %-12s %s" % (
                start, " ".join("%02X" % b for b in code[start:]), text))
        return bytes(code), listing


class Generator:
    def __init__(self, seed, chip="8051", units=48, timers=False):
        self.rng = random.Random(seed)
        self.chip = chip
        self.timers = timers
        self.iram_top = 0xFF if chip == "8052" else 0x7F
        self.units = units
        self.p = Program()
        self.pending = []        # [label, units still to pass] of forward branches
        # Subroutines and the far ends of AJMPs, placed after the final loop
        # in the 256-byte blocks 200h-7FFh (so that AJMP and ACALL carry
        # every value of their page bits): (label, units, how it returns).
        self.subs = []
        self.tables = []
        # How many instructions the longest path can execute: the run asks
        # for more, so that it always ends in the final loop.
        self.path = 0

    # -- operands ----------------------------------------------------------
    def r(self, n):
        return self.rng.randrange(n)

    def imm(self):
        choice = self.r(8)
        if choice == 0:
            return self.rng.choice([0x00, 0xFF, 0x80, 0x7F, 0x01, 0x99, 0x0F, 0xF0])
        return self.r(256)

    def dir_read(self):
        if self.r(3) == 0:
            sfrs = SFRS_8052 if self.chip == "8052" else SFRS_8051
            if self.timers:
                sfrs = [a for a in sfrs if a != TCON]
            return self.rng.choice(sfrs)
        return self.r(0x80)

    def dir_write(self):
        if self.r(4) == 0:
            return self.rng.choice(WRITABLE_SFRS)
        return self.r(RESERVED)

    def bit_read(self):
        if self.r(3) == 0:
            if self.timers:
                return self.rng.choice([b for b in READABLE_SFR_BITS if b & 0xF8 != TCON])
            return self.rng.choice(READABLE_SFR_BITS)
        return self.r(0x80)

    def bit_write(self):
        if self.r(3) == 0:
            return self.rng.choice(WRITABLE_SFR_BITS)
        return self.r(0x80)

    def ins(self, text, *parts):
        self.p.ins(text, *parts)
        self.path += 1

    def set_ri(self, i, write):
        top = RESERVED - 1 if write else self.iram_top
        if self.chip == "8052" and self.r(2):
            # The upper 128 bytes, below the stack (C0h-) when written.
            address = 0x80 + self.r(0x40 if write else 0x80)
        else:
            address = self.r(top + 1)
        self.ins("MOV R%d,#%02Xh" % (i, address), 0x78 + i, address)

    # -- the units -------------------------------------------------------
    def u_alu(self, pure=False):
        """ADD, ADDC, SUBB, ORL, ANL, XRL of A with each source."""
        name, base = self.rng.choice([("ADD", 0x24), ("ADDC", 0x34), ("SUBB", 0x94),
                                      ("ORL", 0x44), ("ANL", 0x54), ("XRL", 0x64)])
        if name in ("ADDC", "SUBB") and self.r(2):
            self.ins("SETB C", 0xD3) if self.r(2) else self.ins("CLR C", 0xC3)
        form = self.r(4)
        if form == 0:
            v = self.imm()
            self.ins("%s A,#%02Xh" % (name, v), base, v)
        elif form == 1:
            d = self.dir_read()
            self.ins("%s A,%02Xh" % (name, d), base + 1, d)
        elif form == 2:
            i = self.r(2)
            self.set_ri(i, False)
            self.ins("%s A,@R%d" % (name, i), base + 2 + i)
        else:
            n = self.r(8)
            self.ins("%s A,R%d" % (name, n), base + 4 + n)

    def u_logic_to_dir(self):
        name, base = self.rng.choice([("ORL", 0x42), ("ANL", 0x52), ("XRL", 0x62)])
        d = self.dir_write()
        if self.r(2):
            self.ins("%s %02Xh,A" % (name, d), base, d)
        else:
            v = self.imm()
            self.ins("%s %02Xh,#%02Xh" % (name, d, v), base + 1, d, v)

    def u_carry_logic(self):
        name, op = self.rng.choice([("ORL C,", 0x72), ("ANL C,", 0x82),
                                    ("ORL C,/", 0xA0), ("ANL C,/", 0xB0),
                                    ("MOV C,", 0xA2)])
        b = self.bit_read()
        self.ins("%s%02Xh" % (name, b), op, b)

    def u_bits(self):
        choice = self.r(6)
        if choice < 3:
            name, op = [("CLR", 0xC2), ("SETB", 0xD2), ("CPL", 0xB2)][choice]
            b = self.bit_write()
            self.ins("%s %02Xh" % (name, b), op, b)
        elif choice == 3:
            b = self.bit_write()
            self.ins("MOV %02Xh,C" % b, 0x92, b)
        else:
            name, op = self.rng.choice([("CLR C", 0xC3), ("SETB C", 0xD3), ("CPL C", 0xB3)])
            self.ins(name, op)

    def u_mov(self):
        form = self.r(17)
        if form == 0:
            v = self.imm()
            self.ins("MOV A,#%02Xh" % v, 0x74, v)
        elif form == 1:
            d, v = self.dir_write(), self.imm()
            self.ins("MOV %02Xh,#%02Xh" % (d, v), 0x75, d, v)
        elif form == 2:
            i, v = self.r(2), self.imm()
            self.set_ri(i, True)
            self.ins("MOV @R%d,#%02Xh" % (i, v), 0x76 + i, v)
        elif form == 3:
            n, v = self.r(8), self.imm()
            self.ins("MOV R%d,#%02Xh" % (n, v), 0x78 + n, v)
        elif form == 4:
            s, d = self.dir_read(), self.dir_write()
            self.ins("MOV %02Xh,%02Xh" % (d, s), 0x85, s, d)
        elif form == 5:
            i, d = self.r(2), self.dir_write()
            self.set_ri(i, False)
            self.ins("MOV %02Xh,@R%d" % (d, i), 0x86 + i, d)
        elif form == 6:
            n, d = self.r(8), self.dir_write()
            self.ins("MOV %02Xh,R%d" % (d, n), 0x88 + n, d)
        elif form == 7:
            i, d = self.r(2), self.dir_read()
            self.set_ri(i, True)
            self.ins("MOV @R%d,%02Xh" % (i, d), 0xA6 + i, d)
        elif form == 8:
            n, d = self.r(8), self.dir_read()
            self.ins("MOV R%d,%02Xh" % (n, d), 0xA8 + n, d)
        elif form == 9:
            d = self.dir_read()
            self.ins("MOV A,%02Xh" % d, 0xE5, d)
        elif form == 10:
            i = self.r(2)
            self.set_ri(i, False)
            self.ins("MOV A,@R%d" % i, 0xE6 + i)
        elif form == 11:
            n = self.r(8)
            self.ins("MOV A,R%d" % n, 0xE8 + n)
        elif form == 12:
            d = self.dir_write()
            self.ins("MOV %02Xh,A" % d, 0xF5, d)
        elif form == 13:
            i = self.r(2)
            self.set_ri(i, True)
            self.ins("MOV @R%d,A" % i, 0xF6 + i)
        elif form == 14:
            n = self.r(8)
            self.ins("MOV R%d,A" % n, 0xF8 + n)
        elif form == 15:
            v = self.r(0x10000) if self.r(2) else self.r(0x200)
            self.ins("MOV DPTR,#%04Xh" % v, 0x90, v >> 8, v & 0xFF)
        else:
            self.ins("INC DPTR", 0xA3)

    def u_incdec(self):
        name, base = self.rng.choice([("INC", 0x04), ("DEC", 0x14)])
        form = self.r(4)
        if form == 0:
            self.ins("%s A" % name, base)
        elif form == 1:
            # The SFRs often: INC and DEC read-modify-write them.
            d = self.rng.choice(WRITABLE_SFRS) if self.r(2) else self.dir_write()
            self.ins("%s %02Xh" % (name, d), base + 1, d)
        elif form == 2:
            i = self.r(2)
            self.set_ri(i, True)
            self.ins("%s @R%d" % (name, i), base + 2 + i)
        else:
            n = self.r(8)
            self.ins("%s R%d" % (name, n), base + 4 + n)

    def u_accumulator(self, pure=False):
        choice = self.r(9)
        if choice < 4:
            name, op = [("RR A", 0x03), ("RRC A", 0x13), ("RL A", 0x23), ("RLC A", 0x33)][choice]
            if op in (0x13, 0x33) and self.r(2):
                self.ins("CPL C", 0xB3)
            self.ins(name, op)
        elif choice == 4:
            self.ins("SWAP A", 0xC4)
        elif choice == 5:
            self.ins("CLR A", 0xE4)
        elif choice == 6:
            self.ins("CPL A", 0xF4)
        else:
            self.ins("DA A", 0xD4)

    def u_decimal(self):
        """DA A right after ADD or ADDC of BCD-like and random values."""
        a = self.r(256) if self.r(3) == 0 else self.r(10) << 4 | self.r(10)
        v = self.r(256) if self.r(3) == 0 else self.r(10) << 4 | self.r(10)
        self.ins("MOV A,#%02Xh" % a, 0x74, a)
        if self.r(2):
            self.ins("SETB C", 0xD3) if self.r(2) else self.ins("CLR C", 0xC3)
            self.ins("ADDC A,#%02Xh" % v, 0x34, v)
        else:
            self.ins("ADD A,#%02Xh" % v, 0x24, v)
        self.ins("DA A", 0xD4)

    def u_muldiv(self):
        if self.r(2):
            a, b = self.imm(), self.imm()
            if self.r(3) == 0:
                b = 0                                   # DIV by zero
            self.ins("MOV A,#%02Xh" % a, 0x74, a)
            self.ins("MOV B,#%02Xh" % b, 0x75, B, b)
        self.ins("MUL AB", 0xA4) if self.r(2) else self.ins("DIV AB", 0x84)

    def u_xch(self):
        form = self.r(4)
        if form == 0:
            d = self.dir_write()
            self.ins("XCH A,%02Xh" % d, 0xC5, d)
        elif form == 1:
            n = self.r(8)
            self.ins("XCH A,R%d" % n, 0xC8 + n)
        else:
            i = self.r(2)
            self.set_ri(i, True)
            if form == 2:
                self.ins("XCH A,@R%d" % i, 0xC6 + i)
            else:
                self.ins("XCHD A,@R%d" % i, 0xD6 + i)

    def u_movx(self):
        form = self.r(4)
        if form < 2:
            if self.r(2):
                v = self.r(0x100) if self.r(2) else self.r(0x10000)
                self.ins("MOV DPTR,#%04Xh" % v, 0x90, v >> 8, v & 0xFF)
            if form == 0:
                self.ins("MOVX A,@DPTR", 0xE0)
            else:
                self.ins("MOVX @DPTR,A", 0xF0)
        else:
            i = self.r(2)
            if self.r(2):
                page = self.r(2)
                self.ins("MOV P2,#%02Xh" % page, 0x75, P2, page)
            if self.r(2):
                v = self.r(256)
                self.ins("MOV R%d,#%02Xh" % (i, v), 0x78 + i, v)
            if form == 2:
                self.ins("MOVX A,@R%d" % i, 0xE2 + i)
            else:
                self.ins("MOVX @R%d,A" % i, 0xF2 + i)

    def u_movc(self):
        if self.r(2):
            v = self.r(256)
            self.ins("MOV A,#%02Xh" % v, 0x74, v)
        if self.r(2):
            self.ins("MOVC A,@A+PC", 0x83)
        else:
            # A+DPTR stays below 10000h: past it ucsim reads 00h where the
            # 8051's 16-bit address wraps round to 0000h.
            v = self.r(0x400) if self.r(2) else self.r(0xFF00)
            self.ins("MOV DPTR,#%04Xh" % v, 0x90, v >> 8, v & 0xFF)
            self.ins("MOVC A,@A+DPTR", 0x93)

    def u_bank(self):
        """A register bank switch by a byte write of PSW."""
        choice = self.r(4)
        bank = self.r(4) << 3
        if choice == 0:
            self.ins("ORL PSW,#%02Xh" % bank, 0x43, PSW, bank)
        elif choice == 1:
            mask = 0xE7 | bank
            self.ins("ANL PSW,#%02Xh" % mask, 0x53, PSW, mask)
        elif choice == 2:
            self.ins("XRL PSW,#%02Xh" % bank, 0x63, PSW, bank)
        else:
            a = self.imm()
            value = self.r(256) & ~0x01 | parity(a)
            self.ins("MOV A,#%02Xh" % a, 0x74, a)
            self.ins("MOV PSW,#%02Xh" % value, 0x75, PSW, value)

    def u_nop(self):
        self.ins("NOP", 0x00)

    def simple(self):
        """One unit that neither branches nor moves SP."""
        weights = [(self.u_alu, 14), (self.u_logic_to_dir, 4), (self.u_carry_logic, 4),
                   (self.u_bits, 6), (self.u_mov, 16), (self.u_incdec, 7),
                   (self.u_accumulator, 6), (self.u_decimal, 3), (self.u_muldiv, 3),
                   (self.u_xch, 4), (self.u_movx, 4), (self.u_movc, 3),
                   (self.u_bank, 3), (self.u_nop, 1)]
        self.rng.choices([w[0] for w in weights], [w[1] for w in weights])[0]()

    def pure(self):
        """A unit that writes none of the registers R2-R7 and no RAM: a loop
        body, which must not touch its counter."""
        choice = self.r(6)
        if choice < 3:
            self.u_alu()
        elif choice == 3:
            self.u_accumulator()
        elif choice == 4:
            self.u_muldiv()
        else:
            self.u_carry_logic()

    # -- units that branch or use the stack ----------------------------
    def forward(self):
        """A label some units ahead (placed by unit_done)."""
        name = self.p.label()
        self.pending.append([name, 1 + self.r(3)])
        return name

    def u_branch(self):
        form = self.r(13)
        t = self.forward()
        rel = ("rel", t)
        if form == 0:
            self.ins("SJMP " + t, 0x80, rel)
        elif form == 1:
            self.ins("AJMP " + t, ("a11", 0x01, t), ("lo", t))
        elif form == 2:
            self.ins("LJMP " + t, 0x02, ("hi", t), ("lo", t))
        elif form < 7:
            name, op = [("JC", 0x40), ("JNC", 0x50), ("JZ", 0x60), ("JNZ", 0x70)][form - 3]
            self.ins("%s %s" % (name, t), op, rel)
        elif form == 7:
            b = self.bit_read()
            name, op = self.rng.choice([("JB", 0x20), ("JNB", 0x30)])
            self.ins("%s %02Xh,%s" % (name, b, t), op, b, rel)
        elif form == 8:
            b = self.bit_write()
            self.ins("JBC %02Xh,%s" % (b, t), 0x10, b, rel)
        elif form == 9:
            # CJNE's carry: set when the first operand is the smaller.
            kind = self.r(4)
            v = self.imm()
            if kind == 0:
                self.ins("CJNE A,#%02Xh,%s" % (v, t), 0xB4, v, rel)
            elif kind == 1:
                d = self.dir_read()
                self.ins("CJNE A,%02Xh,%s" % (d, t), 0xB5, d, rel)
            elif kind == 2:
                i = self.r(2)
                self.set_ri(i, False)
                self.ins("CJNE @R%d,#%02Xh,%s" % (i, v, t), 0xB6 + i, v, rel)
            else:
                n = self.r(8)
                self.ins("CJNE R%d,#%02Xh,%s" % (n, v, t), 0xB8 + n, v, rel)
        elif form == 10:
            if self.r(2):
                d = self.rng.choice(WRITABLE_SFRS) if self.r(2) else self.dir_write()
                self.ins("DJNZ %02Xh,%s" % (d, t), 0xD5, d, rel)
            else:
                n = self.r(8)
                self.ins("DJNZ R%d,%s" % (n, t), 0xD8 + n, rel)
        else:
            self.u_jump_table()
            self.pending.pop()     # the table has its own labels

    def u_jump_table(self):
        """JMP @A+DPTR into a table of SJMPs to the unit's end."""
        table, end = self.p.label(), self.p.label()
        entries = 1 + self.r(4)
        k = self.r(entries)
        self.ins("MOV DPTR,#" + table, 0x90, ("hi", table), ("lo", table))
        self.ins("MOV A,#%02Xh" % (2 * k), 0x74, 2 * k)
        self.ins("JMP @A+DPTR", 0x73)
        self.p.place(table)
        for _ in range(entries):
            self.p.ins("SJMP " + end, 0x80, ("rel", end))
        self.path += 1
        self.p.place(end)

    def u_loop(self):
        """A counted loop, backwards: DJNZ Rn (n 2-7), DJNZ on a RAM
        counter, or CJNE A,# on an incremented counter."""
        kind = self.r(3)
        count = 1 + self.r(5)
        top = self.p.label()
        body = 1 + self.r(2)
        before = self.path
        if kind == 0:
            n = 2 + self.r(6)
            self.ins("MOV R%d,#%d" % (n, count), 0x78 + n, count)
        elif kind == 1:
            self.ins("MOV %02Xh,#%d" % (LOOP_COUNTER, count), 0x75, LOOP_COUNTER, count)
        else:
            self.ins("MOV %02Xh,#0" % LOOP_COUNTER, 0x75, LOOP_COUNTER, 0)
        self.p.place(top)
        start = self.path
        for _ in range(body):
            self.pure()
        if kind == 0:
            self.ins("DJNZ R%d,%s" % (n, top), 0xD8 + n, ("rel", top))
        elif kind == 1:
            self.ins("DJNZ %02Xh,%s" % (LOOP_COUNTER, top), 0xD5, LOOP_COUNTER, ("rel", top))
        else:
            self.ins("INC %02Xh" % LOOP_COUNTER, 0x05, LOOP_COUNTER)
            self.ins("MOV A,%02Xh" % LOOP_COUNTER, 0xE5, LOOP_COUNTER)
            self.ins("CJNE A,#%d,%s" % (count, top), 0xB4, count, ("rel", top))
        self.path = before + (start - before) + (self.path - start) * count

    def u_stack(self):
        """A PUSH and its POP, with units between; PUSH SP, PUSH ACC and
        POP ACC among them; INC SP / DEC SP and DJNZ SP in pairs."""
        form = self.r(6)
        if form == 0:
            # PUSH PSW / POP PSW with nothing between: the popped P is right.
            self.ins("PUSH PSW", 0xC0, PSW)
            self.ins("POP PSW", 0xD0, PSW)
            return
        if form == 1:
            self.ins("INC SP", 0x05, SP)
            self.simple()
            if self.r(2):
                self.ins("DEC SP", 0x15, SP)
            else:
                after = self.p.label()
                self.ins("DJNZ SP," + after, 0xD5, SP, ("rel", after))
                self.p.place(after)
            return
        source = self.rng.choice([SP, ACC, PSW, B, DPL, self.dir_read()])
        target = self.rng.choice([ACC, B, self.dir_write()])
        self.ins("PUSH %02Xh" % source, 0xC0, source)
        for _ in range(self.r(3)):
            self.simple()
        self.ins("POP %02Xh" % target, 0xD0, target)

    def u_call(self):
        sub = self.p.label()
        if self.r(2):
            self.ins("ACALL " + sub, ("a11", 0x11, sub), ("lo", sub))
        else:
            self.ins("LCALL " + sub, 0x12, ("hi", sub), ("lo", sub))
        self.subs.append((sub, 1 + self.r(3), "RETI" if self.r(3) == 0 else "RET"))
        before = self.path
        for _ in range(self.subs[-1][1]):
            self.simple_counted()
        self.path = before + (self.path - before) + 1   # RET

    def u_far_jump(self):
        """AJMP to a far block and AJMP back."""
        far, back = self.p.label(), self.p.label()
        self.ins("AJMP " + far, ("a11", 0x01, far), ("lo", far))
        self.p.place(back)
        self.subs.append((far, self.r(2), back))
        self.path += 1 + 4

    def simple_counted(self):
        # Only counts the path (a simple unit has at most four
        # instructions); the body is made later, at its address.
        self.path += 4

    def unit(self):
        choice = self.r(100)
        if choice < 64:
            self.simple()
        elif choice < 82:
            self.u_branch()
        elif choice < 88:
            self.u_loop()
        elif choice < 94:
            self.u_stack()
        elif choice < 97:
            self.u_call()
        else:
            self.u_far_jump()
        self.unit_done()

    def unit_done(self):
        for entry in list(self.pending):
            entry[1] -= 1
            if entry[1] == 0:
                self.p.place(entry[0])
                self.pending.remove(entry)

    def flush(self):
        for entry in self.pending:
            self.p.place(entry[0])
        self.pending = []

    # -- the whole program -----------------------------------------------
    def prologue(self):
        sp = (0xC0 if self.chip == "8052" else 0x60) + self.r(4)
        self.ins("MOV SP,#%02Xh" % sp, 0x75, SP, sp)
        for _ in range(12 + self.r(12)):
            d, v = self.r(RESERVED), self.imm()
            self.ins("MOV %02Xh,#%02Xh" % (d, v), 0x75, d, v)
        for d in (B, DPL, DPH, P1, P2):
            if self.r(2):
                v = self.imm()
                self.ins("MOV %02Xh,#%02Xh" % (d, v), 0x75, d, v)
        # Some external RAM that MOVX can read back.
        for _ in range(self.r(4)):
            a, v = self.r(0x100), self.imm()
            self.ins("MOV DPTR,#%04Xh" % a, 0x90, 0, a)
            self.ins("MOV A,#%02Xh" % v, 0x74, v)
            self.ins("MOVX @DPTR,A", 0xF0)
        if self.timers:
            # Timer 0 in mode 1 and timer 1 in mode 2 run through the whole
            # program, without interrupts.
            self.ins("MOV TMOD,#21h", 0x75, TMOD, 0x21)
            v = self.imm()
            self.ins("MOV TH1,#%02Xh" % v, 0x75, TH1, v)
            self.ins("SETB TR0", 0xD2, TCON + 4)
            self.ins("SETB TR1", 0xD2, TCON + 6)
        a = self.imm()
        self.ins("MOV A,#%02Xh" % a, 0x74, a)

    def emit_subs(self, subs):
        for sub, length, end in subs:
            self.p.place(sub)
            for _ in range(length):
                self.simple()
            if end == "RET":
                self.p.ins("RET", 0x22)
            elif end == "RETI":
                self.p.ins("RETI", 0x32)
            else:
                self.p.ins("AJMP " + end, ("a11", 0x01, end), ("lo", end))

    def make(self):
        """(code bytes, listing, a number of steps that ends in the final loop)."""
        self.prologue()
        for _ in range(self.units):
            self.unit()
        self.flush()
        final = self.p.label()
        self.p.place(final)
        self.p.ins("NOP", 0x00)
        self.p.ins("SJMP " + final, 0x80, ("rel", final))
        # Block 0: before the main code, which a LJMP at 0000h enters;
        # block 1: right after the final loop (most programs end in 100h-1FFh).
        blocks = {}
        for sub in self.subs:
            blocks.setdefault(self.rng.choice([0, 1, 2, 3, 4, 5, 6, 7]), []).append(sub)
        main_items = self.p.items
        self.p.items = []
        if 0 in blocks:
            main = self.p.label()
            self.p.ins("LJMP " + main, 0x02, ("hi", main), ("lo", main))
            self.emit_subs(blocks.pop(0))
            self.p.place(main)
        self.p.items += main_items
        self.emit_subs(blocks.pop(1, []))
        for block in sorted(blocks):
            self.p.org(block << 8)
            self.emit_subs(blocks[block])
        code, listing = self.p.assemble()
        self.final = int(next(line for line in listing if line.endswith("NOP") and
                              listing[listing.index(line) - 1] == final + ":")[:4], 16)
        return code, listing, self.path


class Made:
    """A program: its code, listing, the steps to run and the address of
    its final loop (where a run of all its steps ends)."""

    def __init__(self, seed, chip="8051", timers=False):
        gen = Generator(seed, chip, timers=timers)
        self.code, self.listing, path = gen.make()
        self.final = gen.final
        self.opcodes = gen.p.opcodes
        rng = random.Random(seed ^ 0x5A5A)
        self.inside = rng.randrange(4) == 0
        if self.inside:
            self.steps = 1 + rng.randrange(path)      # stops somewhere inside
        else:
            self.steps = path + rng.randrange(6)      # in the final loop
