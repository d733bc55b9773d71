// assemble_line: the label, EQU and DATA, and the two mnemonic lookups.
#include "statements/dispatch.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "operands/equ_data.h"
#include "operands/symbols.h"
#include "base/diagnostics.h"
#include "base/run_observer.h"
#include "scan/classify.h"
#include "scan/scanner.h"
#include "statements/arith_logic.h"
#include "statements/branch.h"
#include "statements/data_transfer.h"
#include "statements/directives.h"

namespace kasm51 {

namespace {

struct CaseEntry {
  char class_char;
  StatementCase run;
};

// Mnemonic cut to its first three characters.
constexpr CaseEntry kFirstLookup[] = {
    {'a', case_mov},  {'b', case_xch},  {'p', case_pop},   {'q', case_push},
    {'c', case_anl},  {'d', case_orl},  {'e', case_xrl},   {'f', case_add},
    {'g', case_sub},  {'h', case_inc},  {'i', case_dec},   {'j', case_setb},
    {'k', case_clr},  {'l', case_cpl},  {'m', case_swap},  {'n', case_mul},
    {'o', case_div},  {'r', case_cjne}, {'s', case_djnz},  {'t', case_ret},
    {'u', case_nop},  {'v', case_ajmp}, {'w', case_ljmp},  {'x', case_sjmp},
    {'y', case_jmp},  {'z', case_jnb},  {'A', case_acall}, {'B', case_lcall},
    {'K', case_ds},   {'.', case_org},  {',', case_end},
};

// Mnemonic cut to its first two characters.
constexpr CaseEntry kSecondLookup[] = {
    {'C', case_rl}, {'D', case_rr}, {'L', case_da}, {'E', case_jz}, {'F', case_jn},
    {'G', case_jc}, {'H', case_jb}, {'I', case_dw}, {'J', case_db},
};

// A dispatch table indexed by class character.
using CaseIndex = std::array<StatementCase, 128>;

template <std::size_t N>
constexpr CaseIndex index_cases(const CaseEntry (&table)[N]) {
  CaseIndex index{};
  for (const CaseEntry& e : table) index[static_cast<unsigned char>(e.class_char)] = e.run;
  return index;
}

constexpr CaseIndex kFirstIndex = index_cases(kFirstLookup);
constexpr CaseIndex kSecondIndex = index_cases(kSecondLookup);

StatementCase find_case(const CaseIndex& index, char class_char) {
  auto c = static_cast<unsigned char>(class_char);
  return c < index.size() ? index[c] : nullptr;
}

// The end of the field that begins at `from`: its comma, or the end of
// the line. Fields are a few characters long, too short to be worth a call
// of memchr.
std::size_t field_end(std::string_view line, std::size_t from) {
  while (from < line.size() && line[from] != ',') ++from;
  return from;
}

// The first field that begins at or after `from`: past its commas.
std::size_t field_start(std::string_view line, std::size_t from) {
  while (from < line.size() && line[from] == ',') ++from;
  return from;
}

// True when the field at `at` is `word`.
bool is_field_at(std::string_view line, std::size_t at, std::string_view word) {
  const std::size_t end = at + word.size();
  if (end > line.size() || (end < line.size() && line[end] != ',')) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (line[at + i] != word[i]) return false;
  return true;
}

// Defines the label in front of the line's first colon, if there is one.
// The label is read in place: its copy in token_buf would be overwritten
// by the next field unread.
void define_label(AsmState& s) {
  s.scan_pos = 0;
  const std::string_view line = s.line_buf;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;  // no label
  skip_commas(s);
  std::string_view label = line.substr(s.scan_pos, colon - s.scan_pos);
  s.scan_pos = static_cast<uint16_t>(colon);
  if (label.empty()) {
    report_error(s, err::kInvalidIdentification);  // scan_pos stays on the colon
    return;
  }
  label = label.substr(0, label.find_last_not_of(',') + 1);  // npos + 1 is 0
  const std::string_view written = label;
  if (label.size() > 8) label = label.substr(0, 8);  // only 8 characters count
  ++s.scan_pos;
  bool bad = !is_lower_letter(label.empty() ? '\0' : label[0]);
  for (std::size_t i = 1; i < label.size() && !bad; ++i) {
    char c = label[i];
    bad = !(is_lower_letter(c) || is_digit(c) || c == '_');
  }
  if (bad) report_error(s, err::kInvalidIdentification);
  if (s.io.observer) {
    NamePlace place = name_place(s, written);  // the label as written
    s.io.observer->on_name_at(label, NameUse::kLabel, s.cursor.line_number, s.pass, place);
  }
  lookup_symbol(s, label, true);
}

}  // namespace

void assemble_line(AsmState& s) {
  define_label(s);

  skip_commas(s);
  const uint16_t start = s.scan_pos;
  const std::string_view line = s.line_buf;
  // The first field (the mnemonic, or the name of a definition) and the
  // second, which tells a definition.
  const std::size_t first_end = field_end(line, start);
  const std::size_t second = field_start(line, first_end);
  const bool equ = is_field_at(line, second, "equ");
  if (equ || is_field_at(line, second, "data")) {
    next_field(s);
    s.work_buf = s.token_buf;  // the first field: the name of a definition
    s.definition_start = s.token_start;
    next_field(s);
    if (equ)
      define_equ(s);
    else
      define_data(s);
    return;
  }

  if (first_end == line.size()) {
    s.scan_pos = start;
    next_token(s, ',');
    report_error(s, err::kBadOperation);  // an empty statement
    return;
  }
  // The mnemonic is read in place, not copied: its letters stay where they
  // are while the case runs, since a case changes at most the separators
  // of the line (DB, DW and DS turn the comma in front of a field into
  // '#'), never its length.
  const std::string_view mnemonic = line.substr(start, first_end - start);
  s.scan_pos = static_cast<uint16_t>(second);
  s.length_code = length::kNone;

  s.class_char = token_class(mnemonic.substr(0, 3));
  if (StatementCase run = find_case(kFirstIndex, s.class_char)) {
    run(s, mnemonic.substr(std::min<std::size_t>(3, mnemonic.size())));
    return;
  }
  s.class_char = token_class(mnemonic.substr(0, 2));
  if (StatementCase run = find_case(kSecondIndex, s.class_char)) {
    run(s, mnemonic.substr(std::min<std::size_t>(2, mnemonic.size())));
    return;
  }
  report_error(s, err::kBadOperation);
}

}  // namespace kasm51
