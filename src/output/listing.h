// The listing: one line per pass-2 record, then the symbol report, and the
// printer copy. Reads current_record and symbol_list; writes
// last_data_kind, last_data_text, work_buf and the listing file; asks the
// printer question on the console and sends the copy to io.printer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/asm_state.h"

namespace kasm51 {

// Appends the listing line of current_record, with its source text, to
// `out`; keeps last_data_kind and last_data_text for the DB and DW items.
void list_record(AsmState& s, std::string_view text, std::string& out);

// Appends the 17-character address and code field of current_record to
// work_buf.
void list_prefix(AsmState& s);

// After a clean pass 2: the last flush, the symbol report, the printer
// question and the printer copy. args are the command-line arguments
// (source, listing[, object]).
void write_report(AsmState& s, const std::vector<std::string>& args);

}  // namespace kasm51
