// The statement dispatcher: defines the line's label, recognises EQU and
// DATA, finds the mnemonic's case by its first three and then two letters
// and runs it. Reads the normalised line_buf; writes scan_pos, token_buf,
// work_buf, class_char and length_code.
#pragma once

#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// A statement case. suffix holds the mnemonic's letters behind its class
// prefix (three letters for the first lookup, two for the second): empty
// for "mov", "c" for "movc", "cx" for "movcx"; its first letter is the one
// the cut removed. scan_pos stands on the first operand, the commas after
// the mnemonic skipped, and length_code is 0.
using StatementCase = void (*)(AsmState& s, std::string_view suffix);

void assemble_line(AsmState& s);

}  // namespace kasm51
