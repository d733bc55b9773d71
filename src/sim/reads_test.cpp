// The reads of an instruction, one case a line: its bytes, the registers
// it starts from, the reads expected. The registers it changes itself
// (R0 in MOV R0,@R0, SP in POP) must be taken as they were before it.
#include "sim/reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kasm51::sim {
namespace {

// One instruction and the reads it should yield. The starting registers aren't here because every
// case shares those the test sets, so a new row must be worked out against them.
struct Case {
  const char* what;
  std::vector<uint8_t> code;
  // For a bit operand the mask comes from its bit address: 0Ah in MOV C,21h.2 is byte 20h + 0Ah /
  // 8 = 21h, bit 2, so bits is 04h. Order is free, but a read listed twice counts twice.
  std::vector<Read> expected;
};

// Shown only when a case fails, so that the reads found can be compared with the row by eye.
std::string text(const std::vector<Read>& reads) {
  std::string out;
  for (const Read& r : reads) {
    // The longest entry, such as "iram FFFF/FF " with its final null, takes 14 bytes.
    char one[32];
    std::snprintf(one, sizeof one, "%s %X/%02X ", r.space == Space::kIram ? "iram" : r.space == Space::kSfr ? "sfr" : "xram",
                  r.address, r.bits);
    out += one;
  }
  return out;
}

constexpr Space I = Space::kIram, S = Space::kSfr, X = Space::kXram;

// Before each instruction: bank 1 (PSW 08h), R0 = 30h, R1 = 31h, SP = 50h
// holding 12h 34h at 4Fh 50h, DPTR = 1234h, P2 = 20h, RI set (for JBC).
const Case kCases[] = {
    {"NOP", {0x00}, {}},
    {"MOV A,#5 reads nothing", {0x74, 0x05}, {}},
    {"MOV A,30h", {0xE5, 0x30}, {{I, 0x30, 0xFF}}},
    {"MOV 30h,A", {0xF5, 0x30}, {{S, 0xE0, 0xFF}}},
    {"MOV A,R3 in bank 1", {0xEB}, {{I, 0x0B, 0xFF}}},
    {"MOV 40h,30h: source first in the bytes", {0x85, 0x30, 0x40}, {{I, 0x30, 0xFF}}},
    {"MOV A,P1 reads the SFR", {0xE5, 0x90}, {{S, 0x90, 0xFF}}},
    {"MOV A,@R0: the pointer and the byte", {0xE6}, {{I, 0x08, 0xFF}, {I, 0x30, 0xFF}}},
    {"MOV @R1,A: the pointer only", {0xF7}, {{I, 0x09, 0xFF}, {S, 0xE0, 0xFF}}},
    {"MOV R0,@R0 points through R0 as it was", {0xA6, 0x30}, {{I, 0x08, 0xFF}, {I, 0x30, 0xFF}}},
    {"ADD A,30h", {0x25, 0x30}, {{S, 0xE0, 0xFF}, {I, 0x30, 0xFF}}},
    {"ADDC A,#1 reads C", {0x34, 0x01}, {{S, 0xE0, 0xFF}, {S, 0xD0, 0x80}}},
    {"DA A reads C and AC", {0xD4}, {{S, 0xE0, 0xFF}, {S, 0xD0, 0xC0}}},
    {"INC 30h reads and writes", {0x05, 0x30}, {{I, 0x30, 0xFF}}},
    {"ANL P1,#0Fh reads the latch byte", {0x53, 0x90, 0x0F}, {{S, 0x90, 0xFF}}},
    {"DJNZ 30h,rel", {0xD5, 0x30, 0xFD}, {{I, 0x30, 0xFF}}},
    {"CJNE @R1,#3,rel", {0xB7, 0x03, 0x00}, {{I, 0x09, 0xFF}, {I, 0x31, 0xFF}}},
    {"MOV C,21h.2 reads one bit", {0xA2, 0x0A}, {{I, 0x21, 0x04}}},
    {"SETB P1.3 reads and writes its bit", {0xD2, 0x93}, {{S, 0x90, 0x08}}},
    {"SETB C reads nothing", {0xD3}, {}},
    {"CPL C", {0xB3}, {{S, 0xD0, 0x80}}},
    {"MOV P1.0,C", {0x92, 0x90}, {{S, 0x90, 0x01}, {S, 0xD0, 0x80}}},
    {"JBC RI,rel", {0x10, 0x98, 0x00}, {{S, 0x98, 0x01}}},
    {"JZ reads A", {0x60, 0x00}, {{S, 0xE0, 0xFF}}},
    {"XCH A,30h", {0xC5, 0x30}, {{S, 0xE0, 0xFF}, {I, 0x30, 0xFF}}},
    {"MUL AB", {0xA4}, {{S, 0xE0, 0xFF}, {S, 0xF0, 0xFF}}},
    {"MOVX A,@DPTR", {0xE0}, {{S, 0x82, 0xFF}, {S, 0x83, 0xFF}, {X, 0x1234, 0xFF}}},
    {"MOVX A,@R0: P2 the page", {0xE2}, {{I, 0x08, 0xFF}, {X, 0x2030, 0xFF}}},
    {"MOVX @DPTR,A", {0xF0}, {{S, 0x82, 0xFF}, {S, 0x83, 0xFF}, {S, 0xE0, 0xFF}}},
    {"MOVC A,@A+DPTR reads no data byte", {0x93}, {{S, 0x82, 0xFF}, {S, 0x83, 0xFF}, {S, 0xE0, 0xFF}}},
    {"INC DPTR", {0xA3}, {{S, 0x82, 0xFF}, {S, 0x83, 0xFF}}},
    {"PUSH 30h", {0xC0, 0x30}, {{I, 0x30, 0xFF}, {S, 0x81, 0xFF}}},
    {"POP 30h: the byte at SP as it was", {0xD0, 0x30}, {{S, 0x81, 0xFF}, {I, 0x50, 0xFF}}},
    {"RET: two bytes of the stack", {0x22}, {{S, 0x81, 0xFF}, {I, 0x50, 0xFF}, {I, 0x4F, 0xFF}}},
    {"LCALL: SP only", {0x12, 0x01, 0x00}, {{S, 0x81, 0xFF}}},
};

TEST(Reads, OfEachKindOfOperand) {
  for (const Case& c : kCases) {
    // A fresh machine for each case, so that nothing one instruction wrote reaches the next.
    Machine m;
    reset(m);
    load(m, 0, c.code);
    // last_reads takes the changes back to find the registers as they were. Without them POP 30h
    // would be judged with SP already at 4Fh, not 50h.
    m.record_changes = true;
    // Bank 1 puts R0 to R7 at 08h-0Fh, so R3 is read at 0Bh; a bank wrongly taken as 0 would show.
    // The SFR array starts at 80h, hence the subtraction.
    m.sfr[sfr::kPsw - 0x80] = 0x08;
    m.iram[0x08] = 0x30;
    m.iram[0x09] = 0x31;
    m.sfr[sfr::kSp - 0x80] = 0x50;
    m.iram[0x4F] = 0x12;
    m.iram[0x50] = 0x34;
    m.sfr[sfr::kDpl - 0x80] = 0x34;
    m.sfr[sfr::kDph - 0x80] = 0x12;
    // MOVX A,@R0 takes its high address byte from P2: 20h with R0 = 30h gives 2030h.
    m.sfr[sfr::kP2 - 0x80] = 0x20;
    m.sfr[sfr::kScon - 0x80] = 0x01;
    m.iram[0x30] = 0x45;  // MOV R0,@R0 moves R0 away from 30h
    // A stop here ends the whole test, leaving the later cases unrun.
    ASSERT_EQ(step(m), Stop::kNone) << c.what;
    std::vector<Read> reads;
    last_reads(m, m.last.changes, reads);
    std::vector<Read> expected = c.expected;
    // Both sides are sorted by space, address and bits, so the order in which last_reads lists
    // them doesn't matter.
    std::sort(reads.begin(), reads.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reads, expected) << c.what << ": " << text(reads);
  }
}

TEST(Reads, NoneBeforeTheFirstInstruction) {
  Machine m;
  reset(m);
  // Starts with an entry in it, so that the check also proves last_reads empties what the caller
  // passes.
  std::vector<Read> reads{{Space::kIram, 0, 0xFF}};
  last_reads(m, {}, reads);  // no instruction yet
  EXPECT_TRUE(reads.empty());
}

}  // namespace
}  // namespace kasm51::sim
