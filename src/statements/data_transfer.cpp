// Placeholder until the encoders land.
#include "statements/data_transfer.h"

namespace kasm51 {

void case_mov(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_xch(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_pop(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_push(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void encode_mov(AsmState& s) { (void)s; }
void encode_mov_reg(AsmState& s, int k) { (void)s; (void)k; }
void encode_movc_movx(AsmState& s, char letter) { (void)s; (void)letter; }

}  // namespace kasm51
