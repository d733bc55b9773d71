// The line normaliser: rewrites line_buf into the one form every later step
// scans (lower case, commas as the only separator, no comment, a comma
// behind every field, EQU names replaced). Uses token_buf, scan_pos and
// work_buf as scratch.
#pragma once

#include "driver/asm_state.h"

namespace kasm51 {

void normalize_line(AsmState& s);

}  // namespace kasm51
