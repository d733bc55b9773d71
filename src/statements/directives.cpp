// ORG, END, DS, DB, DW and store_data_list.
#include "statements/directives.h"

#include <cstdio>
#include <ostream>

#include "operands/evaluate.h"
#include "operands/number.h"
#include "base/diagnostics.h"
#include "base/run_observer.h"
#include "output/object_file.h"
#include "scan/scanner.h"

namespace kasm51 {

namespace {

constexpr int16_t kByteLimit = 255;
constexpr int16_t kWordLimit = -1;

// Turns the comma in front of scan_pos into '#' and reads the field from
// there: '#' and the operand, and whether it was the last field of the line.
Field read_hash_field(AsmState& s) {
  if (s.scan_pos == 0 || s.scan_pos > s.line_buf.size()) return Field{"#", true};
  --s.scan_pos;
  s.line_buf[s.scan_pos] = '#';
  return take_field(s);
}

// The "BAD ORG" line on the console; it ends the run after this pass.
void bad_org(AsmState& s) {
  char line[40];
  int n = std::snprintf(line, sizeof line, "%4d%s%s\n\n", static_cast<int>(s.cursor.line_number), ": ",
                        "BAD ORG");
  s.io.console->write(line, n);
  if (s.io.observer) s.io.observer->on_bad_org(s.cursor.line_number);
  s.end_pending = false;
  s.keep_reading = false;
  s.pass = kRunStopped;
}

// True when the field is '#' and a quoted character: 'c' with anything
// after the closing apostrophe.
bool is_quoted_character(std::string_view field) {
  return field.size() >= 4 && field[1] == '\'' && field[3] == '\'';
}

}  // namespace

void case_org(AsmState& s, std::string_view suffix) {
  uint16_t address = 0;
  const auto [operand, last] = take_field(s);
  if (!suffix.empty() || !last) {
    report_error(s, err::kBadOperation);
  } else {
    address = parse_literal(s, operand, -1);
    set_origin(s, address);
  }
  s.length_code = length::kPosition;
  s.cursor.location_counter = address;
  if (s.recorder) s.recorder->counter_set(s);
}

void set_origin(AsmState& s, uint16_t address) {
  if (s.recorder && s.recorder->origin(s, address)) return;
  if (s.cursor.location_counter == 0 && s.cursor.object_address == 0)
    s.cursor.object_address = address;
  if (address < s.cursor.location_counter) bad_org(s);
}

void case_ds(AsmState& s, std::string_view /*suffix: always "ds"*/) {
  const auto [operand, last] = read_hash_field(s);
  s.length_code = length::kPosition;
  if (!last) {
    report_error(s, err::kInvalidData);
    return;
  }
  s.cursor.location_counter = static_cast<uint16_t>(s.cursor.location_counter + parse_number(s, operand, -1));
}

void case_end(AsmState& s, std::string_view suffix) {
  s.length_code = length::kPosition;
  if (!suffix.empty()) {
    report_error(s, err::kBadOperation);
    return;
  }
  s.end_pending = false;
}

void case_db(AsmState& s, std::string_view suffix) {
  if (!suffix.empty()) {
    report_error(s, err::kBadOperation);
    return;
  }
  store_data_list(s, kByteLimit);
}

void case_dw(AsmState& s, std::string_view suffix) {
  if (!suffix.empty()) {
    s.length_code = length::kPosition;
    report_error(s, err::kBadOperation);
    return;
  }
  store_data_list(s, kWordLimit);
}

void store_data_list(AsmState& s, int16_t limit) {
  const bool bytes = limit == kByteLimit;
  skip_commas(s);
  if (s.scan_pos >= s.line_buf.size()) {
    report_error(s, err::kBadOperation);
    return;
  }
  for (;;) {
    const auto [item, last] = read_hash_field(s);
    if (item.size() <= 1) return;  // nothing behind the '#'
    if (is_quoted_character(item)) {
      if (bytes) {
        s.code_word = static_cast<unsigned char>(item[2]);
      } else {
        report_error(s, err::kBadOperand);
      }
    } else {
      s.code_word = immediate_of(s, item, limit);
    }
    s.length_code = bytes ? length::kByte : length::kWord;
    if (s.no_error && !last) {
      if (s.pass == 1 && queue_record(s) != 0) report_error(s, err::kProgramTooLong);
      s.cursor.location_counter = static_cast<uint16_t>(s.cursor.location_counter + (bytes ? 1 : 2));
    }
  }
}

}  // namespace kasm51
