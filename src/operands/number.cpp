// parse_number: radix by suffix, 16-bit accumulation, the minus rule and
// the limit check.
#include "operands/number.h"

#include <array>

#include "base/diagnostics.h"

namespace kasm51 {

uint16_t parse_number(AsmState& s, std::string_view text, int16_t limit) {
  return text.empty() ? 0 : parse_literal(s, text.substr(1), limit);
}

namespace {

// The worth of each character as a digit: 0 to 9 for the digits, 10 to 35
// for the letters a to z, 99 (no digit of any radix) for the rest.
constexpr std::array<uint8_t, 256> kDigitWorth = [] {
  std::array<uint8_t, 256> worth{};
  for (int c = 0; c < 256; ++c) worth[c] = 99;
  for (int c = '0'; c <= '9'; ++c) worth[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'z'; ++c) worth[c] = static_cast<uint8_t>(c - 'a' + 10);
  return worth;
}();

}  // namespace

uint16_t parse_literal(AsmState& s, std::string_view literal, int16_t limit) {
  if (literal.empty()) return 0;
  unsigned radix = 10;
  if (literal.back() == 'h') radix = 16;
  if (literal.back() == 'b') radix = 2;
  if (radix != 10) literal.remove_suffix(1);

  const bool minus = !literal.empty() && literal[0] == '-';
  uint16_t value = 0;
  for (std::size_t i = minus ? 1 : 0; i < literal.size(); ++i) {
    const unsigned worth = kDigitWorth[static_cast<unsigned char>(literal[i])];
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
