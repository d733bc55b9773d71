// EQU and DATA definitions (the replacement itself is made by the
// normaliser, substitute_equ). Reads work_buf (the name),
// line_buf at scan_pos (the text or value) and pass; writes equ_list, the
// symbol table (through lookup_symbol) and the statement result.
#pragma once

#include "base/asm_state.h"

namespace kasm51 {

// name equ text: stores the replacement in pass 1; length_code = -1.
void define_equ(AsmState& s);

// name data number: defines the user symbol name with the number;
// length_code = -1.
void define_data(AsmState& s);

}  // namespace kasm51
