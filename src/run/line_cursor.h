// A piece's cursor: the LineCursor (base/asm_state.h) of a state as a
// piece starts, ends, is checked or rolled back with it, and the
// statement result a pass hands on. Where a pass is cut into pieces, a
// piece begins from a cursor and ends with one; pieces join when one ends
// with the cursor the next began from.
#pragma once

#include <cstdint>
#include <string>

#include "base/asm_state.h"

namespace kasm51 {

// The state's cursor as pieces compare it: the list's text only while a
// list goes on (last_data_kind is not 0), since no line reads it else.
inline LineCursor cursor_of(const AsmState& s) {
  LineCursor c = s.cursor;
  if (c.last_data_kind == 0) c.last_data_text.clear();
  return c;
}

inline void set_cursor(AsmState& s, const LineCursor& c) { s.cursor = c; }

// The statement result a line leaves, which the next line keeps when it
// sets none of its own (a comment; an empty statement, an error). No line
// of a piece that holds reads the one before its first line, so it is not
// part of the cursor; a pass in pieces hands on the last piece's.
struct StatementResult {
  uint16_t code_word = 0;
  int16_t length_code = 0;

  bool operator==(const StatementResult&) const = default;
};

inline StatementResult result_of(const AsmState& s) { return StatementResult{s.code_word, s.length_code}; }

inline void set_result(AsmState& s, const StatementResult& r) {
  s.code_word = r.code_word;
  s.length_code = r.length_code;
}

}  // namespace kasm51
