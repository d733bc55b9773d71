// One instruction from its bytes, written as a program writes it: the
// mnemonic and operands of its form in the instruction table, numbers in
// hex as the assembler reads them ("MOV A,#12h", "SJMP 0105h"), direct
// addresses and bits by their SFR and bit names ("MOV P1,A", "SETB TR0",
// "CLR ACC.7").
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kasm51::isa {

struct Disassembly {
  std::string text;
  uint8_t length = 1;  // bytes of the instruction (A5h: 1, written as DB 0A5h)
};

// The instruction whose first byte is bytes[0], at `address` (for the
// targets of jumps). Missing operand bytes read as 00h. With `chip_8052`
// timer 2's registers and bits have their names.
Disassembly disassemble(uint16_t address, std::span<const uint8_t> bytes, bool chip_8052 = false);

// A number as the assembler reads it: hex with at least `digits` digits,
// a leading 0 before a letter, then 'h': 12h, 0FFh, 0105h.
std::string hex_number(unsigned value, int digits);

}  // namespace kasm51::isa
