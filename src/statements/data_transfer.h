// MOV, MOVC, MOVX, XCH, XCHD, PUSH and POP. Each case reads its operands
// from line_buf at scan_pos and leaves code_word and length_code; errors are
// reported through report_error.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// Dispatcher cases (classes 'a', 'b', 'p', 'q'). `suffix` is the
// mnemonic's letters behind its three-letter prefix.
void case_mov(AsmState& s, std::string_view suffix);
void case_xch(AsmState& s, std::string_view suffix);
void case_pop(AsmState& s, std::string_view suffix);
void case_push(AsmState& s, std::string_view suffix);

// MOV with every destination: A, DPTR, C, Rn, @Ri, direct and bit.
void encode_mov(AsmState& s);

// MOV Rn,src (`dest_class` cls::kRegister, k = n) and MOV @Ri,src
// (cls::kIndirect, k = i): the source A, #data or direct.
void encode_mov_reg(AsmState& s, char dest_class, int k);

// MOVC (letter 'c') and MOVX (letter 'x'); length_code is 1 once an
// operand has been read, whatever follows.
void encode_movc_movx(AsmState& s, char letter);

}  // namespace kasm51
