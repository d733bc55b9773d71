// define_equ and define_data.
#include "operands/equ_data.h"

#include <new>

#include "operands/number.h"
#include "operands/symbols.h"
#include "base/diagnostics.h"
#include "base/run_observer.h"
#include "scan/scanner.h"

namespace kasm51 {

void define_equ(AsmState& s) {
  if (s.recorder && s.recorder->equ(s)) return;
  skip_commas(s);
  bool last = next_field(s);
  const std::string& name = s.work_buf;
  const std::string& text = s.token_buf;
  if (!last || name.empty() || text.empty()) {
    report_error(s, err::kBadOperation);
  } else if (s.pass == 0) {
    try {
      s.equ_list.push_back(EquEntry{text, name});
      try {
        s.equ_index.emplace(name, s.equ_list.size() - 1);  // a repeated name keeps the first
      } catch (const std::bad_alloc&) {
        s.equ_list.pop_back();
        throw;
      }
      if (s.io.observer) s.io.observer->on_name_at(name, NameUse::kEqu, s.cursor.line_number, s.pass, name_place(s, name));
    } catch (const std::bad_alloc&) {
      report_error(s, err::kProgramTooLong);
    }
  }
  s.length_code = length::kPosition;
}

void define_data(AsmState& s) {
  const NamePlace place = s.io.observer ? name_place(s, s.work_buf) : NamePlace{};
  const std::string name = s.work_buf;
  s.length_code = length::kPosition;
  if (!name.empty()) {
    bool bad = !is_lower_letter(name[0]);
    for (std::size_t i = 1; i < name.size() && !bad; ++i) {
      char c = name[i];
      bad = !(is_lower_letter(c) || is_digit(c) || c == '_');
    }
    if (bad) report_error(s, err::kInvalidIdentification);
  }
  skip_commas(s);
  bool last = next_field(s);
  if (!last || name.empty() || s.token_buf.empty()) {
    report_error(s, err::kBadOperation);
    return;
  }
  s.work_buf = "#" + s.token_buf;
  uint16_t value = parse_number(s, s.work_buf, -1);
  if (s.io.observer) s.io.observer->on_name_at(name, NameUse::kData, s.cursor.line_number, s.pass, place);
  define_value(s, name, value);
}

}  // namespace kasm51
