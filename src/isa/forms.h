// Every operand form of the 8051 with its first opcode, bytes and machine
// cycles, as constant data the build can read: the encoders take their
// opcodes from it at compile time (opcode), the disassembler, the simulator
// and the editor read it through instructions.h. No state.
#pragma once

#include <cstdint>
#include <string_view>

namespace kasm51::isa {

// How the opcodes of one operand form spread from its first opcode.
enum class Spread : uint8_t {
  kOne,       // one opcode
  kRegister,  // eight: opcode + n for Rn
  kIndirect,  // two: opcode + i for @Ri
  kPage,      // eight: opcode + 20h * p, p the bits 10 to 8 of addr11
};

// One operand form of an instruction, as the 8051 manuals write it.
struct OperandForm {
  std::string_view mnemonic;  // lower case
  std::string_view operands;  // "A,Rn", "direct,#data"; empty when none
  uint8_t opcode;             // the first opcode of the form
  Spread spread;
  uint8_t bytes;
  uint8_t cycles;  // machine cycles of 12 oscillator periods
};

namespace forms_detail {
using enum Spread;
// Every operand form of the 8051, grouped by mnemonic in the order of the
// instructions (instructions.cpp checks it).
inline constexpr OperandForm kForms[] = {
    {"acall", "addr11", 0x11, kPage, 2, 2},
    {"add", "A,Rn", 0x28, kRegister, 1, 1},
    {"add", "A,direct", 0x25, kOne, 2, 1},
    {"add", "A,@Ri", 0x26, kIndirect, 1, 1},
    {"add", "A,#data", 0x24, kOne, 2, 1},
    {"addc", "A,Rn", 0x38, kRegister, 1, 1},
    {"addc", "A,direct", 0x35, kOne, 2, 1},
    {"addc", "A,@Ri", 0x36, kIndirect, 1, 1},
    {"addc", "A,#data", 0x34, kOne, 2, 1},
    {"ajmp", "addr11", 0x01, kPage, 2, 2},
    {"anl", "A,Rn", 0x58, kRegister, 1, 1},
    {"anl", "A,direct", 0x55, kOne, 2, 1},
    {"anl", "A,@Ri", 0x56, kIndirect, 1, 1},
    {"anl", "A,#data", 0x54, kOne, 2, 1},
    {"anl", "direct,A", 0x52, kOne, 2, 1},
    {"anl", "direct,#data", 0x53, kOne, 3, 2},
    {"anl", "C,bit", 0x82, kOne, 2, 2},
    {"anl", "C,/bit", 0xB0, kOne, 2, 2},
    {"cjne", "A,direct,rel", 0xB5, kOne, 3, 2},
    {"cjne", "A,#data,rel", 0xB4, kOne, 3, 2},
    {"cjne", "Rn,#data,rel", 0xB8, kRegister, 3, 2},
    {"cjne", "@Ri,#data,rel", 0xB6, kIndirect, 3, 2},
    {"clr", "A", 0xE4, kOne, 1, 1},
    {"clr", "C", 0xC3, kOne, 1, 1},
    {"clr", "bit", 0xC2, kOne, 2, 1},
    {"cpl", "A", 0xF4, kOne, 1, 1},
    {"cpl", "C", 0xB3, kOne, 1, 1},
    {"cpl", "bit", 0xB2, kOne, 2, 1},
    {"da", "A", 0xD4, kOne, 1, 1},
    {"dec", "A", 0x14, kOne, 1, 1},
    {"dec", "Rn", 0x18, kRegister, 1, 1},
    {"dec", "direct", 0x15, kOne, 2, 1},
    {"dec", "@Ri", 0x16, kIndirect, 1, 1},
    {"div", "AB", 0x84, kOne, 1, 4},
    {"djnz", "Rn,rel", 0xD8, kRegister, 2, 2},
    {"djnz", "direct,rel", 0xD5, kOne, 3, 2},
    {"inc", "A", 0x04, kOne, 1, 1},
    {"inc", "Rn", 0x08, kRegister, 1, 1},
    {"inc", "direct", 0x05, kOne, 2, 1},
    {"inc", "@Ri", 0x06, kIndirect, 1, 1},
    {"inc", "DPTR", 0xA3, kOne, 1, 2},
    {"jb", "bit,rel", 0x20, kOne, 3, 2},
    {"jbc", "bit,rel", 0x10, kOne, 3, 2},
    {"jc", "rel", 0x40, kOne, 2, 2},
    {"jmp", "@A+DPTR", 0x73, kOne, 1, 2},
    {"jnb", "bit,rel", 0x30, kOne, 3, 2},
    {"jnc", "rel", 0x50, kOne, 2, 2},
    {"jnz", "rel", 0x70, kOne, 2, 2},
    {"jz", "rel", 0x60, kOne, 2, 2},
    {"lcall", "addr16", 0x12, kOne, 3, 2},
    {"ljmp", "addr16", 0x02, kOne, 3, 2},
    {"mov", "A,Rn", 0xE8, kRegister, 1, 1},
    {"mov", "A,direct", 0xE5, kOne, 2, 1},
    {"mov", "A,@Ri", 0xE6, kIndirect, 1, 1},
    {"mov", "A,#data", 0x74, kOne, 2, 1},
    {"mov", "Rn,A", 0xF8, kRegister, 1, 1},
    {"mov", "Rn,direct", 0xA8, kRegister, 2, 2},
    {"mov", "Rn,#data", 0x78, kRegister, 2, 1},
    {"mov", "direct,A", 0xF5, kOne, 2, 1},
    {"mov", "direct,Rn", 0x88, kRegister, 2, 2},
    {"mov", "direct,direct", 0x85, kOne, 3, 2},
    {"mov", "direct,@Ri", 0x86, kIndirect, 2, 2},
    {"mov", "direct,#data", 0x75, kOne, 3, 2},
    {"mov", "@Ri,A", 0xF6, kIndirect, 1, 1},
    {"mov", "@Ri,direct", 0xA6, kIndirect, 2, 2},
    {"mov", "@Ri,#data", 0x76, kIndirect, 2, 1},
    {"mov", "C,bit", 0xA2, kOne, 2, 1},
    {"mov", "bit,C", 0x92, kOne, 2, 2},
    {"mov", "DPTR,#data16", 0x90, kOne, 3, 2},
    {"movc", "A,@A+DPTR", 0x93, kOne, 1, 2},
    {"movc", "A,@A+PC", 0x83, kOne, 1, 2},
    {"movx", "A,@Ri", 0xE2, kIndirect, 1, 2},
    {"movx", "A,@DPTR", 0xE0, kOne, 1, 2},
    {"movx", "@Ri,A", 0xF2, kIndirect, 1, 2},
    {"movx", "@DPTR,A", 0xF0, kOne, 1, 2},
    {"mul", "AB", 0xA4, kOne, 1, 4},
    {"nop", "", 0x00, kOne, 1, 1},
    {"orl", "A,Rn", 0x48, kRegister, 1, 1},
    {"orl", "A,direct", 0x45, kOne, 2, 1},
    {"orl", "A,@Ri", 0x46, kIndirect, 1, 1},
    {"orl", "A,#data", 0x44, kOne, 2, 1},
    {"orl", "direct,A", 0x42, kOne, 2, 1},
    {"orl", "direct,#data", 0x43, kOne, 3, 2},
    {"orl", "C,bit", 0x72, kOne, 2, 2},
    {"orl", "C,/bit", 0xA0, kOne, 2, 2},
    {"pop", "direct", 0xD0, kOne, 2, 2},
    {"push", "direct", 0xC0, kOne, 2, 2},
    {"ret", "", 0x22, kOne, 1, 2},
    {"reti", "", 0x32, kOne, 1, 2},
    {"rl", "A", 0x23, kOne, 1, 1},
    {"rlc", "A", 0x33, kOne, 1, 1},
    {"rr", "A", 0x03, kOne, 1, 1},
    {"rrc", "A", 0x13, kOne, 1, 1},
    {"setb", "C", 0xD3, kOne, 1, 1},
    {"setb", "bit", 0xD2, kOne, 2, 1},
    {"sjmp", "rel", 0x80, kOne, 2, 2},
    {"subb", "A,Rn", 0x98, kRegister, 1, 1},
    {"subb", "A,direct", 0x95, kOne, 2, 1},
    {"subb", "A,@Ri", 0x96, kIndirect, 1, 1},
    {"subb", "A,#data", 0x94, kOne, 2, 1},
    {"swap", "A", 0xC4, kOne, 1, 1},
    {"xch", "A,Rn", 0xC8, kRegister, 1, 1},
    {"xch", "A,direct", 0xC5, kOne, 2, 1},
    {"xch", "A,@Ri", 0xC6, kIndirect, 1, 1},
    {"xchd", "A,@Ri", 0xD6, kIndirect, 1, 1},
    {"xrl", "A,Rn", 0x68, kRegister, 1, 1},
    {"xrl", "A,direct", 0x65, kOne, 2, 1},
    {"xrl", "A,@Ri", 0x66, kIndirect, 1, 1},
    {"xrl", "A,#data", 0x64, kOne, 2, 1},
    {"xrl", "direct,A", 0x62, kOne, 2, 1},
    {"xrl", "direct,#data", 0x63, kOne, 3, 2},
};
}  // namespace forms_detail

using forms_detail::kForms;

// True when the table has the form of `mnemonic` written `operands`
// ("A,#data"), at compile time.
consteval bool has_form(std::string_view mnemonic, std::string_view operands) {
  for (const OperandForm& f : kForms)
    if (f.mnemonic == mnemonic && f.operands == operands) return true;
  return false;
}

// The first opcode of the form of `mnemonic` written `operands`, at
// compile time: a form the table lacks stops the build.
consteval uint8_t opcode(std::string_view mnemonic, std::string_view operands) {
  for (const OperandForm& f : kForms)
    if (f.mnemonic == mnemonic && f.operands == operands) return f.opcode;
  throw "no such operand form in the instruction table";
}

}  // namespace kasm51::isa
