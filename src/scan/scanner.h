// The token scanner: cuts the normalised line_buf into tokens at scan_pos.
// Reads and writes line_buf (never changed here), scan_pos and token_buf.
#pragma once

#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// Advances scan_pos past every comma at that position.
inline void skip_commas(AsmState& s) {
  while (char_at(s.line_buf, s.scan_pos) == ',') ++s.scan_pos;
}

// Copies the characters from scan_pos up to, not including, `delimiter` or
// the end of the text into token_buf; scan_pos is left on the delimiter.
// Returns true when the copy stopped at the end of the text.
bool next_token(AsmState& s, char delimiter);

// next_token with ',', then skip_commas. Returns true when scan_pos is at the
// end of the text afterwards: the field just read was the last one.
bool next_field(AsmState& s);

// True when both texts have the same length and characters.
inline bool str_equal(std::string_view a, std::string_view b) { return a == b; }

}  // namespace kasm51
