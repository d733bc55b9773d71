// operand_value, immediate_value, bit_operand, relative_operand and the
// operand tails.
#include "operands/evaluate.h"

#include "operands/number.h"
#include "operands/symbols.h"
#include "base/diagnostics.h"
#include "scan/scanner.h"

namespace kasm51 {

namespace {

bool in_limit(uint16_t value, int16_t limit) {
  int16_t v = static_cast<int16_t>(value);
  return limit < 0 || (v >= 0 && v <= limit);
}

// The byte of a jump offset, with error 6 (when `check`) for one out of
// reach. Offsets are 16-bit and compared as signed 16-bit numbers, so a
// target reached by the program counter's wrap is in reach, as on the chip.
uint16_t offset_byte(AsmState& s, int distance, bool check) {
  int16_t offset = static_cast<int16_t>(distance);
  if (check && (offset > 127 || offset < -128)) report_error(s, err::kJumpOutOfPage);
  return static_cast<uint16_t>(offset & 0xFF);
}

bool is_name_char(char c) { return is_lower_letter(c) || is_digit(c) || c == '_'; }

}  // namespace

uint16_t value_of(AsmState& s, std::string_view t, int16_t limit) {
  char first = t.empty() ? '\0' : t[0];
  if (is_digit(first)) return parse_literal(s, t, limit);
  if (!is_lower_letter(first)) {
    report_error(s, err::kInvalidIdentification);
    return 0;
  }
  std::size_t op = 1;
  while (op < t.size() && is_name_char(t[op])) ++op;
  uint16_t value;
  if (op == t.size()) {
    value = lookup_symbol(s, t, false);
  } else if (t[op] == '+' || t[op] == '-') {
    char sign = t[op];
    uint16_t number = parse_literal(s, t.substr(op + 1), -1);
    uint16_t base = lookup_symbol(s, t.substr(0, op), false);
    value = static_cast<uint16_t>(sign == '+' ? base + number : base - number);
  } else {
    report_error(s, err::kBadAddress);
    return 0;
  }
  if (in_limit(value, limit)) return value;
  // In pass 1 the value may be a forward reference's placeholder.
  if (s.pass == 1) report_error(s, err::kJumpOutOfPage);
  return 0;
}

uint16_t immediate_of(AsmState& s, std::string_view operand, int16_t limit) {
  if (operand.empty() || operand[0] != '#') {
    report_error(s, err::kBadOperand);
    return 0;
  }
  return value_of(s, operand.substr(1), limit);
}

uint16_t operand_value(AsmState& s, int16_t limit) { return value_of(s, s.token_buf, limit); }

uint16_t immediate_value(AsmState& s, int16_t limit) { return immediate_of(s, s.token_buf, limit); }

uint16_t bit_operand(AsmState& s) {
  const std::string_view t = take_field(s).text;
  std::size_t dot = t.find('.');
  if (dot != std::string_view::npos) {
    uint16_t reg = 0;
    if (!builtin_value(s, t.substr(0, dot), reg)) {
      report_error(s, err::kBadOperand);
      return 0;
    }
    char bit = dot + 1 < t.size() ? t[dot + 1] : '\0';
    if (!(t.size() == dot + 2 && bit >= '0' && bit <= '7')) report_error(s, err::kBadAddress);
    return static_cast<uint16_t>(reg + (bit - '0'));
  }
  if (uint16_t name = 0; builtin_value(s, t, name)) return name;
  return parse_literal(s, t, 255);
}

uint16_t relative_operand(AsmState& s) {
  skip_commas(s);
  const auto [t, last] = take_field(s);
  if (!last || t.empty()) {
    report_error(s, err::kBadAddress);
    return 0;
  }
  const int length = s.length_code == 2 ? 2 : 3;
  char first = t[0];
  if (first == '$') {
    char next = t.size() > 1 ? t[1] : '\0';
    if (next == '\0') return static_cast<uint16_t>(256 - length);
    if (next == '+' || next == '-') {
      uint16_t k = parse_number(s, t.substr(1), -1);
      return offset_byte(s, next == '+' ? k - length : -k - length, true);
    }
    report_error(s, err::kBadOperand);
    return static_cast<uint16_t>(256 - length);
  }
  if (first == '+' || first == '-') {
    uint16_t k = parse_number(s, t, 128);
    if (first == '+' && k == 128) {
      report_error(s, err::kJumpOutOfPage);
      return 0;
    }
    return static_cast<uint16_t>((first == '+' ? k : 0x100 - k) & 0xFF);
  }
  if (is_lower_letter(first)) {
    uint16_t target = value_of(s, t, -1);
    // A label may be a forward reference's placeholder in pass 1.
    return offset_byte(s, target - s.cursor.location_counter - length, s.pass == 1);
  }
  return parse_literal(s, t, 127);
}

void mul_div_operand(AsmState& s, uint16_t code, char next_letter) {
  if (next_letter == '\0') {
    const auto [operand, last] = take_field(s);
    if (last && operand == "ab") {
      s.code_word = code;
      return;
    }
  }
  report_error(s, err::kBadOperation);
}

void imm_rel_operands(AsmState& s) {
  const auto [data_text, at_end] = take_token(s, ',');
  if (at_end || data_text.empty() || data_text[0] != '#') {
    report_error(s, err::kBadOperand);
    return;
  }
  uint16_t data = immediate_of(s, data_text, 255);
  uint16_t offset = relative_operand(s);
  s.code_word = static_cast<uint16_t>(data * 256 + offset);
}

void bit_rel_operands(AsmState& s) {
  uint16_t bit = bit_operand(s);
  uint16_t offset = relative_operand(s);
  s.code_word = static_cast<uint16_t>(bit * 256 + offset);
  if (s.scan_pos < s.line_buf.size()) report_error(s, err::kBadOperand);
}

}  // namespace kasm51
