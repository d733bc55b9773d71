// Jumps, calls, returns, DJNZ, CJNE and NOP. Each case reads its operands
// from line_buf at scan_pos (and location_counter and pass for targets) and
// leaves code_word and length_code; errors are reported through
// report_error.
#pragma once

#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// Dispatcher cases. `suffix` is the mnemonic's letters behind its class
// prefix ("ajm", "djn", ... or "jz", "jn", "jc", "jb").
void case_ajmp(AsmState& s, std::string_view suffix);   // 'v'
void case_acall(AsmState& s, std::string_view suffix);  // 'A'
void case_ljmp(AsmState& s, std::string_view suffix);   // 'w'
void case_lcall(AsmState& s, std::string_view suffix);  // 'B'
void case_sjmp(AsmState& s, std::string_view suffix);   // 'x'
void case_jmp(AsmState& s, std::string_view suffix);    // 'y'
void case_jz(AsmState& s, std::string_view suffix);     // 'E'
void case_jn(AsmState& s, std::string_view suffix);     // 'F'
void case_jc(AsmState& s, std::string_view suffix);     // 'G'
void case_jb(AsmState& s, std::string_view suffix);     // 'H'
void case_jnb(AsmState& s, std::string_view suffix);    // 'z'
void case_djnz(AsmState& s, std::string_view suffix);   // 's'
void case_cjne(AsmState& s, std::string_view suffix);   // 'r'
void case_ret(AsmState& s, std::string_view suffix);    // 't'
void case_nop(AsmState& s, std::string_view suffix);    // 'u'

// CJNE A,#data,rel; A,direct,rel; Rn,#data,rel; @Ri,#data,rel.
void encode_cjne(AsmState& s);

}  // namespace kasm51
