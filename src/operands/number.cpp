// parse_number: radix by suffix, 16-bit accumulation, the minus rule and
// the limit check.
#include "operands/number.h"

#include "base/diagnostics.h"

namespace kasm51 {

uint16_t parse_number(AsmState& s, std::string_view text, int16_t limit) {
  return text.empty() ? 0 : parse_literal(s, text.substr(1), limit);
}

uint16_t parse_literal(AsmState& s, std::string_view literal, int16_t limit) {
  if (literal.empty()) return 0;
  unsigned radix = 10;
  if (literal.back() == 'h') radix = 16;
  if (literal.back() == 'b') radix = 2;
  if (radix != 10) literal.remove_suffix(1);

  bool minus = false;
  uint16_t value = 0;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    char c = literal[i];
    if (i == 0 && c == '-') {
      minus = true;
      continue;
    }
    unsigned worth = is_digit(c) ? unsigned(c - '0') : is_lower_letter(c) ? unsigned(c - 'a' + 10) : 99;
    if (worth >= radix) {
      report_error(s, err::kBadOperand);
      return 0;
    }
    value = static_cast<uint16_t>(value * radix + worth);
  }

  int16_t signed_value = static_cast<int16_t>(value);
  // -1 .. -128 are written as their 8-bit two's complement.
  if (minus && signed_value <= 128) return static_cast<uint16_t>((0x10000 - value) & 0xFF);
  if (limit < 0 || (signed_value >= 0 && signed_value <= limit)) return value;
  report_error(s, err::kJumpOutOfPage);
  return 0;
}

}  // namespace kasm51
