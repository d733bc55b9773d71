// ADD, ADDC, SUBB, ORL, ANL, XRL, INC, DEC, CLR, CPL, SETB, MUL, DIV, SWAP,
// DA and the rotates RL, RLC, RR, RRC.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/asm_state.h"

namespace kasm51 {

// Dispatcher cases.
void case_add(AsmState& s, std::string_view suffix);   // 'f'
void case_sub(AsmState& s, std::string_view suffix);   // 'g'
void case_anl(AsmState& s, std::string_view suffix);   // 'c'
void case_orl(AsmState& s, std::string_view suffix);   // 'd'
void case_xrl(AsmState& s, std::string_view suffix);   // 'e'
void case_inc(AsmState& s, std::string_view suffix);   // 'h'
void case_dec(AsmState& s, std::string_view suffix);   // 'i'
void case_setb(AsmState& s, std::string_view suffix);  // 'j'
void case_clr(AsmState& s, std::string_view suffix);   // 'k'
void case_cpl(AsmState& s, std::string_view suffix);   // 'l'
void case_swap(AsmState& s, std::string_view suffix);  // 'm'
void case_mul(AsmState& s, std::string_view suffix);   // 'n'
void case_div(AsmState& s, std::string_view suffix);   // 'o'
void case_rl(AsmState& s, std::string_view suffix);    // 'C'
void case_rr(AsmState& s, std::string_view suffix);    // 'D'
void case_da(AsmState& s, std::string_view suffix);    // 'L'

void encode_logic(AsmState& s, uint16_t base);
void encode_inc_dec(AsmState& s, uint16_t base);
void encode_clr_cpl(AsmState& s, uint16_t base);

}  // namespace kasm51
