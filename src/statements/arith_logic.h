// ADD, ADDC, SUBB, ORL, ANL, XRL, INC, DEC, CLR, CPL, SETB, MUL, DIV, SWAP,
// DA and the rotates RL, RLC, RR, RRC. Each case reads its operands from
// line_buf at scan_pos and leaves code_word and length_code; errors are
// reported through report_error.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// Dispatcher cases. `suffix` is the mnemonic's letters behind its class
// prefix ("add", "orl", ... or "rl", "rr", "da").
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

// Logic bases: ORL 00h, ANL 10h, XRL 20h.
namespace logic_base {
inline constexpr uint16_t kOrl = 0x00;
inline constexpr uint16_t kAnl = 0x10;
inline constexpr uint16_t kXrl = 0x20;
}  // namespace logic_base

// ORL, ANL, XRL with the destination A, C or direct.
void encode_logic(AsmState& s, uint16_t base);

// INC (base 00h) and DEC (base 10h) of A, Rn, @Ri, direct; INC DPTR.
void encode_inc_dec(AsmState& s, uint16_t base);

// CLR (base 00h) and CPL (base 10h) of A, C or a bit.
void encode_clr_cpl(AsmState& s, uint16_t base);

}  // namespace kasm51
