// Placeholder until the encoders land.
#include "statements/directives.h"

namespace kasm51 {

void case_org(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_end(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_ds(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_db(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void case_dw(AsmState& s, std::string_view suffix) { (void)s; (void)suffix; }
void store_data_list(AsmState& s, int16_t limit) { (void)s; (void)limit; }

}  // namespace kasm51
