// The statement dispatcher: defines the line's label, recognises EQU and
// DATA, finds the mnemonic's case by its first three and then two letters
// and runs it. Reads the normalised line_buf; writes scan_pos, token_buf,
// work_buf, class_char and length_code.
#pragma once

#include <string_view>

#include "driver/asm_state.h"

namespace kasm51 {

// A statement case. next_letter is the mnemonic's character behind the cut
// prefix, NUL when there is none; scan_pos stands on the first operand and
// length_code is 0.
using StatementCase = void (*)(AsmState& s, std::string_view suffix);

void assemble_line(AsmState& s);

}  // namespace kasm51
