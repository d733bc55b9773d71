// The listing: one line per pass-2 record, then the symbol report, and the
// printer copy. Reads current_record and symbol_list; writes
// last_data_kind, last_data_text, work_buf and the listing file; asks the
// printer question on the console and sends the copy to io.printer.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/asm_state.h"
#include "base/files.h"

namespace kasm51 {

// The most characters a listing line adds to its source text: the address
// and code field, which is 17 characters for every record the encoders
// leave, and room for a field of 8 digits.
inline constexpr std::size_t kListPrefixMax = 4 + 2 + 8 + 9;

// Writes the listing line of current_record, with its source text, at
// `out`, which has room for kListPrefixMax + text.size() characters;
// returns the line's end. Keeps last_data_kind and last_data_text for the
// DB and DW items.
char* list_record(AsmState& s, std::string_view text, char* out);

// Appends the 17-character address and code field of current_record to
// work_buf.
void list_prefix(AsmState& s);

// After a clean pass 2: the last flush and the symbol report.
void write_report(AsmState& s);

// Once the report is written and every output closed: the printer question
// on the console and, on the answer y or Y, the printer copy of `listing`,
// the listing's text as the run wrote it (base/files.h). Asks nothing when
// no printer is bound. What goes wrong with the printer, or with reading
// the text, is said on the diagnostic stream; the run has succeeded all
// the same.
void offer_printer_copy(AsmState& s, KeptText* listing);

// The printer copy of a listing's text, as write_report sends it to the
// printer: each segment of at most 119 characters numbered ("    1: "), a
// page footer after lines 49, 99, 149 and so on.
void write_printer_copy(std::string_view listing, std::ostream& out);

}  // namespace kasm51
