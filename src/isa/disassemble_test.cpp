#include "isa/disassemble.h"

#include <gtest/gtest.h>

#include <vector>

#include "isa/instructions.h"
#include "isa/sfr_names.h"
#include "operands/symbols.h"

namespace kasm51::isa {
namespace {

struct DisCase {
  uint16_t address;
  std::vector<uint8_t> bytes;
  const char* text;
};

TEST(Disassemble, EveryKindOfOperand) {
  const DisCase cases[] = {
      {0x0100, {0x74, 0x12}, "MOV A,#12h"},
      {0x0100, {0x80, 0x03}, "SJMP 0105h"},
      {0x0100, {0x80, 0xFE}, "SJMP 0100h"},
      {0x0000, {0xF5, 0x90}, "MOV P1,A"},
      {0x0000, {0xE5, 0xE0}, "MOV A,ACC"},
      {0x0000, {0x85, 0x40, 0x30}, "MOV 30h,40h"},
      {0x0000, {0x75, 0xA0, 0xFF}, "MOV P2,#0FFh"},
      {0x0000, {0xD2, 0x8C}, "SETB TR0"},
      {0x0000, {0xC2, 0xE7}, "CLR ACC.7"},
      {0x0000, {0xC2, 0x07}, "CLR 07h"},
      {0x0000, {0xB0, 0x91}, "ANL C,/P1.1"},
      {0x0000, {0x20, 0x90, 0xFD}, "JB P1.0,0000h"},
      {0x0000, {0x90, 0x12, 0x34}, "MOV DPTR,#1234h"},
      {0x0812, {0x31, 0x23}, "ACALL 0923h"},
      {0x0000, {0x02, 0xF0, 0x00}, "LJMP 0F000h"},
      {0x0000, {0xB8, 0x07, 0x10}, "CJNE R0,#07h,0013h"},
      {0x0000, {0xD5, 0xF0, 0xFD}, "DJNZ B,0000h"},
      {0x0000, {0x93}, "MOVC A,@A+DPTR"},
      {0x0000, {0x73}, "JMP @A+DPTR"},
      {0x0000, {0xF2}, "MOVX @R0,A"},
      {0x0000, {0x84}, "DIV AB"},
      {0x0000, {0x00}, "NOP"},
      {0x0000, {0xA5}, "DB 0A5h"},
      {0x0000, {0xC8}, "XCH A,R0"},
      {0x0000, {0xC5, 0xC8}, "XCH A,0C8h"},
  };
  for (const DisCase& c : cases) EXPECT_EQ(disassemble(c.address, c.bytes).text, c.text);
  const std::vector<uint8_t> t2 = {0xC5, 0xC8};
  EXPECT_EQ(disassemble(0, t2, true).text, "XCH A,T2CON");
}

TEST(Disassemble, LengthFollowsTheTable) {
  for (int op = 0; op < 256; ++op) {
    const std::vector<uint8_t> bytes = {static_cast<uint8_t>(op)};
    const OperandForm* form = form_of_opcode(static_cast<uint8_t>(op));
    EXPECT_EQ(disassemble(0, bytes).length, form ? form->bytes : 1) << op;
  }
}

// The names the disassembler writes are the assembler's own built-in
// names, for the same addresses.
TEST(SfrNames, AgreeWithTheAssemblersBuiltInNames) {
  for (const SfrName& s : kSfrNames) {
    if (s.chip_8052) continue;
    std::string lower(s.name);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const PredefinedSymbol* p = find_predefined(lower);
    ASSERT_NE(p, nullptr) << s.name;
    EXPECT_EQ(p->value, s.address) << s.name;
  }
  for (const SfrName& s : kBitNames) {
    if (s.chip_8052) continue;
    std::string lower(s.name);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const PredefinedSymbol* p = find_predefined(lower);
    ASSERT_NE(p, nullptr) << s.name;
    EXPECT_EQ(p->value, s.address) << s.name;
  }
}

}  // namespace
}  // namespace kasm51::isa
