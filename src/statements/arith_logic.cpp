// Placeholder until the encoders land.
#include "statements/arith_logic.h"

namespace kasm51 {

void case_add(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_sub(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_anl(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_orl(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_xrl(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_inc(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_dec(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_setb(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_clr(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_cpl(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_swap(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_mul(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_div(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_rl(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_rr(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_da(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void encode_logic(AsmState& s, uint16_t base) { (void)s; (void)base; }
void encode_inc_dec(AsmState& s, uint16_t base) { (void)s; (void)base; }
void encode_clr_cpl(AsmState& s, uint16_t base) { (void)s; (void)base; }

}  // namespace kasm51
