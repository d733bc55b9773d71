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

// The second comma-delimited field of the line from `start` on.
std::string_view second_field(std::string_view line, std::size_t start) {
  std::size_t end = std::min(line.find(',', start), line.size());
  std::size_t second = std::min(line.find_first_not_of(',', end), line.size());
  std::size_t second_end = std::min(line.find(',', second), line.size());
  return line.substr(second, second_end - second);
}

// Defines the label in front of the line's first colon, if there is one.
void define_label(AsmState& s) {
  s.scan_pos = 0;
  if (s.line_buf.find(':') == std::string::npos) return;  // no label
  skip_commas(s);
  next_token(s, ':');
  if (s.token_buf.empty()) {
    report_error(s, err::kInvalidIdentification);  // scan_pos stays on the colon
    return;
  }
  std::string label = s.token_buf;
  std::size_t end = label.find_last_not_of(',');
  label.resize(end == std::string::npos ? 0 : end + 1);
  if (label.size() > 8) label.resize(8);  // only 8 characters count
  ++s.scan_pos;
  bool bad = !is_lower_letter(char_at(label, 0));
  for (std::size_t i = 1; i < label.size() && !bad; ++i) {
    char c = label[i];
    bad = !(is_lower_letter(c) || is_digit(c) || c == '_');
  }
  if (bad) report_error(s, err::kInvalidIdentification);
  if (s.io.observer) s.io.observer->on_name(label, NameUse::kLabel, s.line_number, s.pass);
  lookup_symbol(s, label, true);
}

}  // namespace

void assemble_line(AsmState& s) {
  define_label(s);

  skip_commas(s);
  uint16_t start = s.scan_pos;
  std::string_view second = second_field(s.line_buf, start);
  if (str_equal(second, "equ") || str_equal(second, "data")) {
    next_field(s);
    s.work_buf = s.token_buf;  // the first field: the name of a definition
    next_field(s);
    if (str_equal(second, "equ"))
      define_equ(s);
    else
      define_data(s);
    return;
  }

  s.scan_pos = start;
  if (next_token(s, ',')) {
    report_error(s, err::kBadOperation);  // an empty statement
    return;
  }
  skip_commas(s);
  s.length_code = length::kNone;

  // The case reads operands into token_buf, so it gets the mnemonic's
  // letters behind the prefix from a copy.
  const std::string mnemonic = s.token_buf;
  std::string_view letters = mnemonic;
  s.token_buf.assign(mnemonic, 0, 3);
  classify_token(s);
  if (StatementCase run = find_case(kFirstIndex, s.class_char)) {
    run(s, letters.substr(std::min<std::size_t>(3, letters.size())));
    return;
  }
  s.token_buf.assign(mnemonic, 0, 2);
  classify_token(s);
  if (StatementCase run = find_case(kSecondIndex, s.class_char)) {
    run(s, letters.substr(std::min<std::size_t>(2, letters.size())));
    return;
  }
  report_error(s, err::kBadOperation);
}

}  // namespace kasm51
