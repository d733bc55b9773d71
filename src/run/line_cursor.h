// LineCursor: what one line of a pass hands on to the lines behind it.
// Where a pass is cut into pieces, a piece begins from a cursor and ends
// with one; pieces join when one ends with the cursor the next began from.
// A field of AsmState that a line sets and a later line reads belongs
// here, in the struct and in the two functions below it, and nowhere
// else: every start, end, check and rollback of a piece copies or compares
// the cursor whole.
#pragma once

#include <cstdint>
#include <string>

#include "base/asm_state.h"

namespace kasm51 {

struct LineCursor {
  int32_t line_number = 1;
  uint16_t location_counter = 0;
  // Pass 2: the object file's next address and the listing's DB/DW list
  // state, as they are once the records before the line are written.
  uint16_t object_address = 0;
  int16_t last_data_kind = 0;
  std::string last_data_text;
  // Pass 2: how many records wait in the queue before the line (1 to 120
  // once one has been queued): where the batches fall. Compared, never
  // set: the records themselves are handed on apart.
  int16_t queued = 0;

  bool operator==(const LineCursor&) const = default;
};

// (The list's text is read only while a list goes on: last_data_kind is
// not 0.)
inline LineCursor cursor_of(const AsmState& s) {
  return LineCursor{s.line_number, s.location_counter, s.object_address, s.last_data_kind,
                    s.last_data_kind != 0 ? s.last_data_text : std::string(), static_cast<int16_t>(s.record_count)};
}

inline void set_cursor(AsmState& s, const LineCursor& c) {
  s.line_number = c.line_number;
  s.location_counter = c.location_counter;
  s.object_address = c.object_address;
  s.last_data_kind = c.last_data_kind;
  s.last_data_text = c.last_data_text;
}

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
