// The instruction table, the directives and the opcode map.
#include "isa/instructions.h"

#include <array>

namespace kasm51::isa {

namespace {

using enum Spread;

constexpr Instruction kInstructions[] = {
    {"acall", "Absolute call: pushes the return address and calls a routine in the same 2 KB page", false, ""},
    {"add", "Adds the operand to A; sets CY, AC and OV", false, ""},
    {"addc", "Adds the operand and the carry to A; sets CY, AC and OV", false, ""},
    {"ajmp", "Absolute jump to an address in the same 2 KB page", false, ""},
    {"anl", "Bitwise AND into A, a direct byte or the carry", false, ""},
    {"cjne", "Compares two bytes and jumps if they differ; CY is set when the first is the smaller", false, ""},
    {"clr", "Clears A, the carry or a bit", false, ""},
    {"cpl", "Complements A, the carry or a bit", false, ""},
    {"da", "Decimal-adjusts A after the addition of two BCD numbers", false, ""},
    {"dec", "Decrements the operand by one", false, ""},
    {"div", "Divides A by B: the quotient in A, the remainder in B", false, ""},
    {"djnz", "Decrements the operand and jumps if it is not zero", false, ""},
    {"inc", "Increments the operand by one", false, ""},
    {"jb", "Jumps if the bit is set", false, ""},
    {"jbc", "Jumps if the bit is set, and clears the bit", false, ""},
    {"jc", "Jumps if the carry is set", false, ""},
    {"jmp", "Jumps to the address A + DPTR", false, ""},
    {"jnb", "Jumps if the bit is clear", false, ""},
    {"jnc", "Jumps if the carry is clear", false, ""},
    {"jnz", "Jumps if A is not zero", false, ""},
    {"jz", "Jumps if A is zero", false, ""},
    {"lcall", "Long call: pushes the return address and calls a routine anywhere in the 64 KB", false, ""},
    {"ljmp", "Long jump to an address anywhere in the 64 KB of code memory", false, ""},
    {"mov", "Copies a byte or a bit to the destination, or a 16-bit constant into DPTR", false, ""},
    {"movc", "Reads the byte of code memory at A + DPTR or A + PC into A", false, ""},
    {"movx", "Moves a byte between A and external data memory", false, ""},
    {"mul", "Multiplies A by B: the low byte in A, the high byte in B", false, ""},
    {"nop", "Does nothing for one machine cycle", false, ""},
    {"orl", "Bitwise OR into A, a direct byte or the carry", false, ""},
    {"pop", "Pops the byte on top of the stack into a direct address", false, ""},
    {"push", "Pushes a direct byte onto the stack", false, ""},
    {"ret", "Returns from a subroutine", false, ""},
    {"reti", "Returns from an interrupt routine", false, ""},
    {"rl", "Rotates A left by one bit", false, ""},
    {"rlc", "Rotates A left by one bit through the carry", false, ""},
    {"rr", "Rotates A right by one bit", false, ""},
    {"rrc", "Rotates A right by one bit through the carry", false, ""},
    {"setb", "Sets the carry or a bit", false, ""},
    {"sjmp", "Short jump: to an address from 128 bytes before to 127 after the next instruction", false, ""},
    {"subb", "Subtracts the operand and the carry (the borrow) from A; sets CY, AC and OV", false, ""},
    {"swap", "Swaps the two nibbles of A", false, ""},
    {"xch", "Exchanges A with the operand", false, ""},
    {"xchd", "Exchanges the low nibble of A with that of the byte at @Ri", false, ""},
    {"xrl", "Bitwise exclusive OR into A or a direct byte", false, ""},
    {"data", "Names a number, an address or a value; listed in the symbol report", true, "name DATA number"},
    {"db", "Stores bytes: numbers, names or quoted characters, one address each", true, "DB item,item,..."},
    {"ds", "Reserves storage: moves the location counter on by a number of bytes", true, "DS count"},
    {"dw", "Stores 16-bit words, the high byte first", true, "DW item,item,..."},
    {"end", "Ends the program; the lines after it are still assembled", true, "END"},
    {"equ", "Defines a text replacement: the name is replaced by the text in the lines below", true, "name EQU text"},
    {"org", "Sets the location counter; the first ORG before any code sets the start address", true, "ORG address"},
};

// Every operand form of the 8051, grouped by mnemonic in the order of
// kInstructions.
constexpr OperandForm kForms[] = {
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

constexpr int kSpreadCount[] = {1, 8, 2, 8};
constexpr int kSpreadStep[] = {1, 1, 1, 0x20};

constexpr int kNoForm = -1;

// For every opcode the index of its form in kForms; kNoForm for none. An
// opcode claimed by two forms is marked -2, which the checks below reject.
constexpr std::array<int16_t, 256> kFormOfOpcode = [] {
  std::array<int16_t, 256> map{};
  map.fill(kNoForm);
  for (std::size_t i = 0; i < std::size(kForms); ++i) {
    const OperandForm& f = kForms[i];
    const auto spread = static_cast<std::size_t>(f.spread);
    for (int k = 0; k < kSpreadCount[spread]; ++k) {
      int opcode = f.opcode + k * kSpreadStep[spread];
      if (opcode > 0xFF) {
        map[0] = -2;
        continue;
      }
      map[static_cast<std::size_t>(opcode)] = map[static_cast<std::size_t>(opcode)] == kNoForm
                                                  ? static_cast<int16_t>(i)
                                                  : int16_t{-2};
    }
  }
  return map;
}();

constexpr bool every_opcode_but_a5_has_one_form() {
  for (int opcode = 0; opcode < 256; ++opcode) {
    int16_t form = kFormOfOpcode[static_cast<std::size_t>(opcode)];
    if (opcode == 0xA5 ? form != kNoForm : form < 0) return false;
  }
  return true;
}
static_assert(every_opcode_but_a5_has_one_form(), "every opcode but A5h has exactly one form");

// Every form names an instruction, and a form's mnemonic follows its
// instruction's in kInstructions order, so that each mnemonic's forms are
// one run of kForms.
constexpr bool forms_follow_instructions() {
  std::size_t ins = 0;
  for (const OperandForm& f : kForms) {
    while (ins < std::size(kInstructions) && kInstructions[ins].mnemonic != f.mnemonic) ++ins;
    if (ins == std::size(kInstructions) || kInstructions[ins].directive) return false;
  }
  return true;
}
static_assert(forms_follow_instructions(), "forms are grouped by mnemonic in instruction order");

}  // namespace

std::span<const Instruction> instructions() { return kInstructions; }

const Instruction* find_instruction(std::string_view mnemonic) {
  for (const Instruction& ins : kInstructions)
    if (ins.mnemonic == mnemonic) return &ins;
  return nullptr;
}

std::span<const OperandForm> operand_forms(std::string_view mnemonic) {
  std::size_t begin = 0;
  while (begin < std::size(kForms) && kForms[begin].mnemonic != mnemonic) ++begin;
  std::size_t end = begin;
  while (end < std::size(kForms) && kForms[end].mnemonic == mnemonic) ++end;
  return std::span<const OperandForm>(kForms).subspan(begin, end - begin);
}

const OperandForm* form_of_opcode(uint8_t opcode) {
  int16_t form = kFormOfOpcode[opcode];
  return form < 0 ? nullptr : &kForms[form];
}

int split_operands(std::string_view operands, std::string_view (&out)[3]) {
  int count = 0;
  while (!operands.empty()) {
    std::size_t comma = operands.find(',');
    if (count < 3) out[count] = operands.substr(0, comma);
    ++count;
    if (comma == std::string_view::npos) break;
    operands.remove_prefix(comma + 1);
  }
  return count;
}

}  // namespace kasm51::isa
