// The token scanner: cuts the normalised line_buf into tokens at scan_pos.
// Reads and writes line_buf (never changed here), scan_pos and token_buf.
//
// next_token and next_field copy each token into token_buf. The statement
// cases read their operands with take_token and take_field instead: the
// same walk, the token read in place as a view of line_buf. A copy per
// operand was a good part of the time of a statement, and token_buf is read
// by no one once the operand has been read (every case reads its next
// operand anew). A view stays valid while the statement runs: a case changes
// at most a separator of the line in place, never its length.
#pragma once

#include <algorithm>
#include <string_view>

#include "base/asm_state.h"
#include "base/run_observer.h"

namespace kasm51 {

// Advances scan_pos past every comma at that position.
inline void skip_commas(AsmState& s) {
  while (char_at(s.line_buf, s.scan_pos) == ',') ++s.scan_pos;
}

// A token read in place, and whether the walk stopped at the end of the
// text (at_end) or, for a field, whether it was the last one (last).
struct Token {
  std::string_view text;
  bool at_end;
};
struct Field {
  std::string_view text;
  bool last;
};

// The characters from scan_pos up to, not including, `delimiter` or the end
// of the text; scan_pos is left on the delimiter.
inline Token take_token(AsmState& s, char delimiter) {
  const std::string& line = s.line_buf;
  const std::size_t size = line.size();
  const std::size_t start = std::min<std::size_t>(s.scan_pos, size);
  std::size_t end = start;
  while (end < size && line[end] != delimiter) ++end;
  s.scan_pos = static_cast<uint16_t>(end);
  return Token{std::string_view(line.data() + start, end - start), end == size};
}

// take_token with ',', then skip_commas; last when scan_pos is at the end
// of the text afterwards.
inline Field take_field(AsmState& s) {
  const std::string_view text = take_token(s, ',').text;
  skip_commas(s);
  return Field{text, s.scan_pos >= s.line_buf.size()};
}

// take_token, the token copied into token_buf. Returns true when the copy
// stopped at the end of the text.
bool next_token(AsmState& s, char delimiter);

// take_field, the field copied into token_buf. Returns true when scan_pos is
// at the end of the text afterwards: the field just read was the last one.
bool next_field(AsmState& s);

// Where a name the run has in hand stands in the line as read: a view of
// line_buf, of token_buf (cut from line_buf at token_start) or of
// work_buf (the name of a definition, from definition_start). Only an
// observer asks, after normalize_line has kept the columns.
NamePlace name_place(const AsmState& s, std::string_view name);

}  // namespace kasm51
