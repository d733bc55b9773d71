// One source line through the assembler, the body of every pass's line
// loop: the copy as read, comment lines, normalising and assembling, the
// pass-2 record and the location counter. Reads line_buf; writes raw_line,
// length_code, location_counter and line_number.
#pragma once

#include "base/asm_state.h"

namespace kasm51 {

// Assembles the line in line_buf.
void assemble_source_line(AsmState& s);

}  // namespace kasm51
