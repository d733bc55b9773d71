// The arithmetic, logic, bit and accumulator instructions.
#include "statements/arith_logic.h"

#include "operands/evaluate.h"
#include "base/diagnostics.h"
#include "scan/classify.h"
#include "scan/scanner.h"
#include "isa/forms.h"
#include "statements/source_operand.h"

namespace kasm51 {

namespace {

constexpr IncDecOpcodes kInc = inc_dec_of("inc");
constexpr IncDecOpcodes kDec = inc_dec_of("dec");
constexpr ClrCplOpcodes kClr = clr_cpl_of("clr");
constexpr ClrCplOpcodes kCpl = clr_cpl_of("cpl");
constexpr uint16_t kSetbC = isa::opcode("setb", "C");
constexpr uint16_t kSetbBit = isa::opcode("setb", "bit");
constexpr uint16_t kSwap = isa::opcode("swap", "A");
constexpr uint16_t kDa = isa::opcode("da", "A");
constexpr uint16_t kMul = isa::opcode("mul", "AB");
constexpr uint16_t kDiv = isa::opcode("div", "AB");

// A rotate's two forms: through the carry (suffix "c") and without.
struct RotateOpcodes {
  uint16_t carry;
  uint16_t plain;
};
constexpr RotateOpcodes kRotateLeft = {isa::opcode("rlc", "A"), isa::opcode("rl", "A")};
constexpr RotateOpcodes kRotateRight = {isa::opcode("rrc", "A"), isa::opcode("rr", "A")};
// The code word a rotate leaves when its operand is refused.
constexpr uint16_t kRotateRefused = kRotateRight.carry;

// The INC and DEC forms of one byte; the register number is added for Rn
// and @Ri.
struct IncDecForm {
  char class_char;
  uint8_t IncDecOpcodes::*opcode;
};
constexpr IncDecForm kIncDecForms[] = {
    {cls::kA, &IncDecOpcodes::a}, {cls::kRegister, &IncDecOpcodes::rn}, {cls::kIndirect, &IncDecOpcodes::indirect}};

// Reads the only operand; empty (after error 5) when it is missing or more
// operands follow it.
std::string_view read_only_operand(AsmState& s) {
  // take_field gives the operand and whether it was the last one; both a missing operand and a
  // further one are refused, so callers need test only for an empty result.
  const auto [operand, last] = take_field(s);
  if (operand.empty() || !last) {
    report_error(s, err::kBadOperand);
    return {};
  }
  return operand;
}

// After an encoder that takes no suffix: a suffix is error 4, and the
// encoding stays.
void reject_suffix(AsmState& s, std::string_view suffix) {
  if (!suffix.empty()) report_error(s, err::kBadOperation);
}

// ORL C,bit / ORL C,/bit and ANL likewise. The code stays set when
// something follows the bit.
void encode_logic_c(AsmState& s, const LogicOpcodes& opcodes) {
  if (!opcodes.has_c) return report_error(s, err::kBadOperation);
  s.length_code = length::kTwo;
  uint16_t opcode = opcodes.c_bit;
  if (char_at(s.line_buf, s.scan_pos) == '/') {
    ++s.scan_pos;
    opcode = opcodes.c_not_bit;
  }
  s.code_word = static_cast<uint16_t>(opcode * 256 + bit_operand(s));
  if (s.scan_pos < s.line_buf.size()) report_error(s, err::kBadOperand);
}

// ORL direct,A and ORL direct,#data, ANL and XRL likewise.
void encode_logic_direct(AsmState& s, const LogicOpcodes& opcodes, std::string_view dest_text) {
  uint16_t dest = value_of(s, dest_text, 0xFF);
  const std::string_view source = read_only_operand(s);
  if (source.empty()) return;
  s.class_char = token_class(source);
  if (s.class_char == cls::kA) {
    s.code_word = static_cast<uint16_t>(opcodes.direct_a * 256 + dest);
    s.length_code = length::kTwo;
  } else if (s.class_char == cls::kImmediate) {
    s.length_code = static_cast<int16_t>(opcodes.direct_immediate);
    s.code_word = static_cast<uint16_t>(dest * 256 + immediate_of(s, source, 0xFF));
  } else {
    report_error(s, err::kBadOperand);
  }
}

// The rotates of one direction: suffix "c" rotates through the carry, no
// suffix without; any other suffix is error 4 with the carry form's code.
void encode_rotate(AsmState& s, std::string_view suffix, const RotateOpcodes& opcodes) {
  s.code_word = kRotateRefused;
  const auto [operand, last] = take_field(s);
  if (!last || operand != "a") return report_error(s, err::kBadOperation);
  s.code_word = suffix.empty() ? opcodes.plain : opcodes.carry;
  s.length_code = length::kOne;
  if (!suffix.empty() && suffix != "c") report_error(s, err::kBadOperation);
}

void encode_mul_div(AsmState& s, std::string_view suffix, uint16_t opcode) {
  // Just the first character of the suffix is handed on, or a zero character if there is none. The
  // length is set to one whether or not the operand was accepted.
  mul_div_operand(s, opcode, suffix.empty() ? '\0' : suffix[0]);
  s.length_code = length::kOne;
}

}  // namespace

void case_add(AsmState& s, std::string_view suffix) {
  if (suffix.empty()) return encode_acc_op(s, source_opcodes::kAdd);
  if (suffix == "c") return encode_acc_op(s, source_opcodes::kAddc);
  report_error(s, err::kBadOperand);
}

void case_sub(AsmState& s, std::string_view suffix) {
  if (suffix == "b") return encode_acc_op(s, source_opcodes::kSubb);
  report_error(s, err::kBadOperand);
}

void encode_logic(AsmState& s, const LogicOpcodes& opcodes) {
  uint16_t first = s.scan_pos;
  const auto [dest, at_end] = take_token(s, ',');
  if (at_end) return report_error(s, err::kBadOperand);
  s.class_char = token_class(dest);
  skip_commas(s);
  switch (s.class_char) {
    case cls::kA:
      s.scan_pos = first;  // encode_acc_op reads the "a" again
      return encode_acc_op(s, opcodes.acc);
    case cls::kC: return encode_logic_c(s, opcodes);
    case cls::kOther: return encode_logic_direct(s, opcodes, dest);
    default: return report_error(s, err::kBadOperand);
  }
}

void case_orl(AsmState& s, std::string_view suffix) {
  encode_logic(s, logic_opcodes::kOrl);
  reject_suffix(s, suffix);
}

void case_anl(AsmState& s, std::string_view suffix) {
  encode_logic(s, logic_opcodes::kAnl);
  reject_suffix(s, suffix);
}

void case_xrl(AsmState& s, std::string_view suffix) {
  encode_logic(s, logic_opcodes::kXrl);
  reject_suffix(s, suffix);
}

void encode_inc_dec(AsmState& s, const IncDecOpcodes& opcodes) {
  const std::string_view operand = read_only_operand(s);
  if (operand.empty()) return;
  s.class_char = token_class(operand);
  if (s.class_char == cls::kDptr) {
    s.length_code = length::kOne;
    if (!opcodes.has_dptr) return report_error(s, err::kBadOperation);  // no DEC DPTR
    s.code_word = opcodes.dptr;
    return;
  }
  if (s.class_char == cls::kOther) {
    s.code_word = static_cast<uint16_t>(opcodes.direct * 256 + value_of(s, operand, 0xFF));
    s.length_code = length::kTwo;
    return;
  }
  for (const IncDecForm& f : kIncDecForms) {
    if (f.class_char != s.class_char) continue;
    s.length_code = length::kOne;
    if (f.class_char == cls::kIndirect && !is_indirect_reg(operand)) return report_error(s, err::kBadOperand);
    int reg = f.class_char == cls::kA ? 0 : register_of(operand);
    s.code_word = static_cast<uint16_t>(opcodes.*f.opcode + reg);
    return;
  }
  report_error(s, err::kBadOperation);
}

void case_inc(AsmState& s, std::string_view suffix) {
  encode_inc_dec(s, kInc);
  reject_suffix(s, suffix);
}

void case_dec(AsmState& s, std::string_view suffix) {
  encode_inc_dec(s, kDec);
  reject_suffix(s, suffix);
}

void encode_clr_cpl(AsmState& s, const ClrCplOpcodes& opcodes) {
  uint16_t operand = s.scan_pos;
  const std::string_view text = read_only_operand(s);
  if (text.empty()) return;
  s.class_char = token_class(text);
  switch (s.class_char) {
    case cls::kA:
      s.length_code = length::kOne;
      s.code_word = opcodes.a;
      return;
    case cls::kC:
      s.length_code = length::kOne;
      s.code_word = opcodes.c;
      return;
    case cls::kOther:
      s.length_code = length::kTwo;
      s.scan_pos = operand;
      s.code_word = static_cast<uint16_t>(opcodes.bit * 256 + bit_operand(s));
      return;
    default: report_error(s, err::kBadOperation);
  }
}

void case_clr(AsmState& s, std::string_view suffix) {
  encode_clr_cpl(s, kClr);
  reject_suffix(s, suffix);
}

void case_cpl(AsmState& s, std::string_view suffix) {
  encode_clr_cpl(s, kCpl);
  reject_suffix(s, suffix);
}

void case_setb(AsmState& s, std::string_view suffix) {
  uint16_t operand = s.scan_pos;
  // The suffix must be the "b" of SETB. It is tested before anything is read or encoded, unlike in
  // CLR and CPL, where a wrong suffix is reported after encoding.
  if (suffix != "b") return report_error(s, err::kBadOperation);
  const std::string_view text = read_only_operand(s);
  if (text.empty()) return;
  s.class_char = token_class(text);
  if (s.class_char == cls::kC) {
    s.code_word = kSetbC;
    s.length_code = length::kOne;
  } else if (s.class_char == cls::kOther) {
    // Goes back to the start of the operand, as in encode_clr_cpl; SETB 90h then gives D290h.
    s.scan_pos = operand;
    s.length_code = length::kTwo;
    s.code_word = static_cast<uint16_t>(kSetbBit * 256 + bit_operand(s));
  } else {
    report_error(s, err::kBadOperation);
  }
}

void case_mul(AsmState& s, std::string_view suffix) { encode_mul_div(s, suffix, kMul); }

void case_div(AsmState& s, std::string_view suffix) { encode_mul_div(s, suffix, kDiv); }

void case_swap(AsmState& s, std::string_view suffix) {
  // The length is set first, so a SWAP with an error still has a length of one byte; both a wrong
  // suffix and a wrong operand end in the same error below.
  s.length_code = length::kOne;
  if (suffix == "p") {
    const auto [operand, last] = take_field(s);
    if (last && operand == "a") {
      s.code_word = kSwap;
      return;
    }
  }
  report_error(s, err::kBadOperation);
}

void case_da(AsmState& s, std::string_view suffix) {
  s.length_code = length::kOne;
  if (!suffix.empty()) return report_error(s, err::kBadOperation);
  // More than one operand is reported as a bad operation, a single one other than "a" as a bad
  // operand; in both cases code_word is left alone.
  const auto [operand, last] = take_field(s);
  if (!last) return report_error(s, err::kBadOperation);
  if (operand != "a") return report_error(s, err::kBadOperand);
  s.code_word = kDa;
}

// A suffix "c" makes this RLC; encode_rotate tells the two apart.
void case_rl(AsmState& s, std::string_view suffix) { encode_rotate(s, suffix, kRotateLeft); }

void case_rr(AsmState& s, std::string_view suffix) { encode_rotate(s, suffix, kRotateRight); }

}  // namespace kasm51
