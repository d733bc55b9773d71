// assemble_source_line and the advance of the location counter.
#include "run/source_line.h"

#include "base/diagnostics.h"
#include "output/object_file.h"
#include "scan/normalize.h"
#include "statements/dispatch.h"

namespace kasm51 {

namespace {

// Moves the location counter past the statement just assembled.
void advance_location_counter(AsmState& s) {
  int16_t len = s.length_code;
  if (len == length::kComment) return;
  int step = len > 2 ? 3 : len > 0 ? len : -len - 1;
  s.cursor.location_counter = static_cast<uint16_t>(s.cursor.location_counter + step);
}

}  // namespace

void assemble_source_line(AsmState& s) {
  // Only pass 2 reads the line as read again (its records keep it for the
  // listing), so pass 1 saves the copy.
  if (s.pass == 1) s.raw_line = s.line_buf;
  if (char_at(s.line_buf, 0) == ';') {
    s.length_code = length::kComment;
  } else {
    normalize_line(s);
    assemble_line(s);
  }
  if (s.pass == 1 && s.no_error && queue_record(s) != 0) report_error(s, err::kProgramTooLong);
  advance_location_counter(s);
  ++s.cursor.line_number;
}

}  // namespace kasm51
