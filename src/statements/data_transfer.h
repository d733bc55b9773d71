// MOV, MOVC, MOVX, XCH, XCHD, PUSH and POP.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/asm_state.h"

namespace kasm51 {

// Dispatcher cases (classes 'a', 'b', 'p', 'q').
void case_mov(AsmState& s, std::string_view suffix);
void case_xch(AsmState& s, std::string_view suffix);
void case_pop(AsmState& s, std::string_view suffix);
void case_push(AsmState& s, std::string_view suffix);

void encode_mov(AsmState& s);
void encode_mov_reg(AsmState& s, int k);
void encode_movc_movx(AsmState& s, char letter);

}  // namespace kasm51
