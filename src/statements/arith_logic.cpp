// The arithmetic, logic, bit and accumulator instructions.
#include "statements/arith_logic.h"

#include "operands/evaluate.h"
#include "base/diagnostics.h"
#include "scan/classify.h"
#include "scan/scanner.h"
#include "statements/source_operand.h"

namespace kasm51 {

namespace {

// ORL/ANL/XRL opcodes for logic base 00h; the base is added.
constexpr uint16_t kLogicAccBase = 0x20;  // + source base: ORL A,src is 20h
// With base 10h for ANL these give 52h, 53h, 82h and B0h. The two carry forms have no XRL
// counterpart.
constexpr uint16_t kLogicDirectA = 0x42;  // direct,A
constexpr uint16_t kLogicDirectImm = 0x43;  // direct,#data (three bytes)
constexpr uint16_t kLogicCBit = 0x72;     // C,bit
constexpr uint16_t kLogicCNotBit = 0xA0;  // C,/bit

// The distance from INC to DEC is the same 10h in the direct, A, Rn and @Ri forms, so one base
// serves them; INC DPTR has no DEC partner.
constexpr uint16_t kIncDirect = 0x05;  // DEC adds 10h
constexpr uint16_t kIncDptr = 0xA3;
constexpr uint16_t kClrA = 0xE4;    // CPL adds 10h
constexpr uint16_t kClrC = 0xC3;    // CPL subtracts 10h
constexpr uint16_t kClrBit = 0xC2;  // CPL subtracts 10h
constexpr uint16_t kSetbC = 0xD3;
constexpr uint16_t kSetbBit = 0xD2;
constexpr uint16_t kSwap = 0xC4;
constexpr uint16_t kDa = 0xD4;
constexpr uint16_t kMul = 0xA4;
constexpr uint16_t kDiv = 0x84;

// RRC A is 13h; RLC A adds 20h; the forms without carry are 10h lower.
constexpr uint16_t kRotateBase = 0x13;
// Added to kRotateBase, these give 33h for RLC and 13h for RRC; taking off kRotateNoCarry gives
// 23h for RL and 03h for RR.
constexpr uint16_t kRotateLeft = 0x20;
constexpr uint16_t kRotateRight = 0x00;
constexpr uint16_t kRotateNoCarry = 0x10;

// INC and DEC forms, opcodes for INC (DEC adds 10h); the register number
// is added for Rn and @Ri.
struct IncDecForm {
  // Compared with the token class of the operand to find the form.
  char class_char;
  uint16_t opcode;
};
// Direct addresses and DPTR are missing here because encode_inc_dec handles them before it
// searches the table.
constexpr IncDecForm kIncDecForms[] = {
    {cls::kA, 0x04}, {cls::kRegister, 0x08}, {cls::kIndirect, 0x06}};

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
void encode_logic_c(AsmState& s, uint16_t base) {
  // XRL has no form with the carry as destination.
  if (base == logic_base::kXrl) return report_error(s, err::kBadOperation);
  s.length_code = length::kTwo;
  uint16_t opcode = kLogicCBit;
  // The slash must be skipped before bit_operand reads, as that starts at the scan position. It
  // selects the opcode for the complemented bit.
  if (char_at(s.line_buf, s.scan_pos) == '/') {
    ++s.scan_pos;
    opcode = kLogicCNotBit;
  }
  // For two-byte instructions the opcode is the high byte of code_word and the operand the low
  // one: ORL C,/90h gives A090h.
  s.code_word = static_cast<uint16_t>((opcode + base) * 256 + bit_operand(s));
  if (s.scan_pos < s.line_buf.size()) report_error(s, err::kBadOperand);
}

// ORL direct,A and ORL direct,#data, ANL and XRL likewise.
void encode_logic_direct(AsmState& s, uint16_t base, std::string_view dest_text) {
  // The scan position is already at the source, so the destination comes in as text and is
  // evaluated from that.
  uint16_t dest = value_of(s, dest_text, 0xFF);
  const std::string_view source = read_only_operand(s);
  if (source.empty()) return;
  s.class_char = token_class(source);
  if (s.class_char == cls::kA) {
    s.code_word = static_cast<uint16_t>((kLogicDirectA + base) * 256 + dest);
    s.length_code = length::kTwo;
  } else if (s.class_char == cls::kImmediate) {
    // A three-byte instruction does not fit code_word, so its opcode goes into length_code and the
    // two operand bytes into code_word: ORL 30h,#0Fh gives 43h and 300Fh.
    s.length_code = static_cast<int16_t>(kLogicDirectImm + base);
    s.code_word = static_cast<uint16_t>(dest * 256 + immediate_of(s, source, 0xFF));
  } else {
    report_error(s, err::kBadOperand);
  }
}

// The rotates: `direction` is kRotateLeft or kRotateRight; suffix "c"
// rotates through the carry.
void encode_rotate(AsmState& s, std::string_view suffix, uint16_t direction) {
  // Set before the operand is checked, so a wrong operand leaves 13h here and the length
  // untouched.
  s.code_word = kRotateBase;
  const auto [operand, last] = take_field(s);
  if (!last || operand != "a") return report_error(s, err::kBadOperation);
  s.code_word = static_cast<uint16_t>(s.code_word + direction);
  s.length_code = length::kOne;
  // The opcode so far is the one through the carry. No suffix lowers it by 10h; an unknown suffix
  // is an error but leaves the carry form in place.
  if (suffix.empty()) {
    s.code_word = static_cast<uint16_t>(s.code_word - kRotateNoCarry);
  } else if (suffix != "c") {
    report_error(s, err::kBadOperation);
  }
}

void encode_mul_div(AsmState& s, std::string_view suffix, uint16_t opcode) {
  // Just the first character of the suffix is handed on, or a zero character if there is none. The
  // length is set to one whether or not the operand was accepted.
  mul_div_operand(s, opcode, suffix.empty() ? '\0' : suffix[0]);
  s.length_code = length::kOne;
}

}  // namespace

// The mnemonic arrives split: the suffix is what follows "add", so "c" means ADDC.
void case_add(AsmState& s, std::string_view suffix) {
  if (suffix.empty()) return encode_acc_op(s, source_base::kAdd);
  if (suffix == "c") return encode_acc_op(s, source_base::kAddc);
  report_error(s, err::kBadOperand);
}

// The 8051 subtracts only with borrow, so SUB without the "b" is an error.
void case_sub(AsmState& s, std::string_view suffix) {
  if (suffix == "b") return encode_acc_op(s, source_base::kSubb);
  report_error(s, err::kBadOperand);
}

// Reads the destination up to the comma and lets its class choose the encoder. If the line ends
// there, the source is missing and nothing is encoded.
void encode_logic(AsmState& s, uint16_t base) {
  uint16_t first = s.scan_pos;
  const auto [dest, at_end] = take_token(s, ',');
  if (at_end) return report_error(s, err::kBadOperand);
  s.class_char = token_class(dest);
  // The encoders for C and for a direct destination read the source from the scan position, so the
  // comma must be behind it first.
  skip_commas(s);
  switch (s.class_char) {
    case cls::kA:
      s.scan_pos = first;  // encode_acc_op reads the "a" again
      return encode_acc_op(s, static_cast<uint16_t>(kLogicAccBase + base));
    case cls::kC: return encode_logic_c(s, base);
    case cls::kOther: return encode_logic_direct(s, base, dest);
    default: return report_error(s, err::kBadOperand);
  }
}

void case_orl(AsmState& s, std::string_view suffix) {
  encode_logic(s, logic_base::kOrl);
  reject_suffix(s, suffix);
}

void case_anl(AsmState& s, std::string_view suffix) {
  encode_logic(s, logic_base::kAnl);
  reject_suffix(s, suffix);
}

void case_xrl(AsmState& s, std::string_view suffix) {
  encode_logic(s, logic_base::kXrl);
  reject_suffix(s, suffix);
}

// `base` is 0 for INC and 10h for DEC. INC 30h becomes 0530h and DEC 30h becomes 1530h; DEC R3 is
// 08h+10h+3=1Bh.
void encode_inc_dec(AsmState& s, uint16_t base) {
  const std::string_view operand = read_only_operand(s);
  if (operand.empty()) return;
  s.class_char = token_class(operand);
  if (s.class_char == cls::kDptr) {
    s.length_code = length::kOne;
    // The length was set before this test, so DEC DPTR keeps a length of one byte despite the
    // error.
    if (base != 0) return report_error(s, err::kBadOperation);  // no DEC DPTR
    s.code_word = kIncDptr;
    return;
  }
  if (s.class_char == cls::kOther) {
    s.code_word = static_cast<uint16_t>((kIncDirect + base) * 256 + value_of(s, operand, 0xFF));
    s.length_code = length::kTwo;
    return;
  }
  for (const IncDecForm& f : kIncDecForms) {
    if (f.class_char != s.class_char) continue;
    s.length_code = length::kOne;
    // The class alone does not settle that the operand is a usable indirect register, so this is
    // checked before its number is added to the opcode.
    if (f.class_char == cls::kIndirect && !is_indirect_reg(operand)) return report_error(s, err::kBadOperand);
    int reg = f.class_char == cls::kA ? 0 : register_of(operand);
    s.code_word = static_cast<uint16_t>(f.opcode + base + reg);
    return;
  }
  report_error(s, err::kBadOperation);
}

void case_inc(AsmState& s, std::string_view suffix) {
  encode_inc_dec(s, 0x00);
  reject_suffix(s, suffix);
}

void case_dec(AsmState& s, std::string_view suffix) {
  encode_inc_dec(s, 0x10);
  reject_suffix(s, suffix);
}

// `base` is 0 for CLR and 10h for CPL, but its sign depends on the operand: CPL A lies above CLR A
// (F4h, E4h), while CPL C and CPL bit lie below their CLR forms (B3h under C3h, B2h under C2h).
void encode_clr_cpl(AsmState& s, uint16_t base) {
  uint16_t operand = s.scan_pos;
  const std::string_view text = read_only_operand(s);
  if (text.empty()) return;
  s.class_char = token_class(text);
  switch (s.class_char) {
    case cls::kA:
      s.length_code = length::kOne;
      s.code_word = static_cast<uint16_t>(kClrA + base);
      return;
    case cls::kC:
      s.length_code = length::kOne;
      s.code_word = static_cast<uint16_t>(kClrC - base);
      return;
    case cls::kOther:
      s.length_code = length::kTwo;
      // read_only_operand has moved past the operand, so the scan position goes back to its start
      // for bit_operand to read it again.
      s.scan_pos = operand;
      s.code_word = static_cast<uint16_t>((kClrBit - base) * 256 + bit_operand(s));
      return;
    default: report_error(s, err::kBadOperation);
  }
}

void case_clr(AsmState& s, std::string_view suffix) {
  encode_clr_cpl(s, 0x00);
  reject_suffix(s, suffix);
}

void case_cpl(AsmState& s, std::string_view suffix) {
  encode_clr_cpl(s, 0x10);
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
