// The directives ORG, END, DB, DW and DS. Reads and writes
// location_counter, object_address, end_pending, keep_reading and pass, and
// queues the DB and DW items but the last.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// Dispatcher cases.
void case_org(AsmState& s, std::string_view suffix);  // '.'
void case_end(AsmState& s, std::string_view suffix);  // ','
void case_ds(AsmState& s, std::string_view suffix);   // 'K'
void case_db(AsmState& s, std::string_view suffix);   // 'J'
void case_dw(AsmState& s, std::string_view suffix);   // 'I'

// What ORG does with its address before it moves the counter there: the
// program's start address (the first ORG at counter 0) and "BAD ORG" for an
// address below the counter.
void set_origin(AsmState& s, uint16_t address);

// Reads the items of a DB (limit 255) or DW (limit -1) list, one statement
// result per item.
void store_data_list(AsmState& s, int16_t limit);

}  // namespace kasm51
