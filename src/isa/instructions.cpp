// The instruction table, the directives and the opcode map.
#include "isa/instructions.h"

#include <array>

namespace kasm51::isa {

namespace {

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
