// The 8051's instructions and kasm51's directives as an editor describes
// them: what each does, in a line, and its operand forms with their bytes
// and machine cycles; and the form behind every opcode. Constant data, no
// state.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "isa/forms.h"

namespace kasm51::isa {

// An instruction mnemonic or a directive.
struct Instruction {
  std::string_view mnemonic;  // lower case
  std::string_view summary;   // what it does, in a line
  bool directive;
  // Directives: how the statement is written ("ORG address"), else empty.
  std::string_view syntax;
};

// Every mnemonic of the 8051, then the directives, in alphabetical order
// within each group.
std::span<const Instruction> instructions();

// The instruction or directive of that lower-case name, or null.
const Instruction* find_instruction(std::string_view mnemonic);

// The operand forms of an instruction mnemonic (none for a directive).
std::span<const OperandForm> operand_forms(std::string_view mnemonic);

// The operand form of an opcode, or null for the one undefined opcode A5h.
const OperandForm* form_of_opcode(uint8_t opcode);

// The operands of a form one by one: "direct,#data" gives "direct" and
// "#data". Returns the number of operands; at most 3 are stored.
int split_operands(std::string_view operands, std::string_view (&out)[3]);

}  // namespace kasm51::isa
