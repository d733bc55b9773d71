// The line normaliser: rewrites line_buf into the one form every later step
// scans (lower case, commas as the only separator, no comment, a comma
// behind every field, EQU names replaced). Uses token_buf, scan_pos and
// work_buf as scratch.
#pragma once

#include "base/asm_state.h"

namespace kasm51 {

void normalize_line(AsmState& s);

// Appends to work_buf the text of the first EQU whose name equals
// token_buf, or token_buf itself. Reads equ_list, which the EQU
// definitions fill in pass 1.
void substitute_equ(AsmState& s);

// Brings equ_filter up to date with equ_list (entries are only ever added,
// by the definitions of pass 1). The normaliser calls it itself, on a state
// that reads its own tables; a state that reads another's (base/recorder.h)
// needs it done on that one first.
void update_equ_filter(AsmState& s);

}  // namespace kasm51
