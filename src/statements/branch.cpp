// Placeholder until the encoders land.
#include "statements/branch.h"

namespace kasm51 {

void case_ajmp(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_acall(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_ljmp(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_lcall(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_sjmp(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_jmp(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_jz(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_jn(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_jc(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_jb(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_jnb(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_djnz(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_cjne(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_ret(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_nop(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void encode_cjne(AsmState& s) { (void)s; }

}  // namespace kasm51
