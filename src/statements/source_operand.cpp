// check_indirect_reg, encode_acc_op and encode_source.
#include "statements/source_operand.h"

#include "operands/evaluate.h"
#include "base/diagnostics.h"
#include "scan/classify.h"
#include "scan/scanner.h"

namespace kasm51 {

namespace {

// The accumulator's address in the special-function-register space: the
// source A is encoded as this direct address.
constexpr uint16_t kAccAddress = 0xE0;

// MOV A,#data is 74h, not the base's C0h + 24h = E4h (that is CLR A).
constexpr uint16_t kMovImmediateLowering = 0x70;

// The source forms: the offset added to the base in accumulator mode and
// the opcode in direct mode (MOV direct,src).
struct SourceForm {
  char class_char;
  uint16_t acc_offset;
  uint16_t direct_opcode;
};

constexpr SourceForm kSourceForms[] = {
    {cls::kRegister, 0x28, 0x88},   // Rn: one byte, n added
    {cls::kIndirect, 0x26, 0x86},   // @Ri: one byte, i added
    {cls::kImmediate, 0x24, 0x75},  // #data
    {cls::kOther, 0x25, 0x85},      // direct
    {cls::kA, 0x25, 0xF5},          // A, as the direct address E0h
};

const SourceForm* find_form(char class_char) {
  for (const SourceForm& f : kSourceForms)
    if (f.class_char == class_char) return &f;
  return nullptr;
}

bool is_register_form(char class_char) {
  return class_char == cls::kRegister || class_char == cls::kIndirect;
}

// The operand byte of #data, direct and A; the register number of Rn and
// @Ri (valid here: the caller has checked @Ri).
uint16_t source_value(AsmState& s, std::string_view operand) {
  switch (s.class_char) {
    case cls::kImmediate: return immediate_of(s, operand, 0xFF);
    case cls::kOther: return value_of(s, operand, 0xFF);
    case cls::kA: return kAccAddress;
    default: return static_cast<uint16_t>(register_of(operand));
  }
}

void encode_accumulator(AsmState& s, const SourceForm& form, uint16_t base, uint16_t value) {
  uint16_t opcode = static_cast<uint16_t>(base + form.acc_offset);
  if (is_register_form(form.class_char)) {
    s.code_word = static_cast<uint16_t>(opcode + value);
    s.length_code = length::kOne;
    return;
  }
  if (form.class_char == cls::kImmediate) {
    if (base == source_base::kXch) {  // no XCH A,#data; its value was still evaluated
      report_error(s, err::kBadOperation);
      return;
    }
    if (base == source_base::kMov) opcode -= kMovImmediateLowering;
  }
  s.code_word = static_cast<uint16_t>(opcode * 256 + value);
  s.length_code = length::kTwo;
}

void encode_direct(AsmState& s, const SourceForm& form, uint16_t dest, uint16_t value) {
  if (form.class_char == cls::kImmediate || form.class_char == cls::kOther) {
    // Three bytes: 75 dest data, or 85 source dest.
    bool immediate = form.class_char == cls::kImmediate;
    s.code_word = static_cast<uint16_t>(immediate ? dest * 256 + value : value * 256 + dest);
    s.length_code = static_cast<int16_t>(form.direct_opcode);
    return;
  }
  // F5 dest, 88+n dest, 86+i dest.
  uint16_t opcode = form.direct_opcode;
  if (is_register_form(form.class_char)) opcode = static_cast<uint16_t>(opcode + value);
  s.code_word = static_cast<uint16_t>(opcode * 256 + dest);
  s.length_code = length::kTwo;
}

}  // namespace

bool check_indirect_reg(const AsmState& s) { return is_indirect_reg(s.token_buf); }

void encode_acc_op(AsmState& s, uint16_t base) {
  const auto [first, at_end] = take_token(s, ',');
  if (at_end || first != "a") {
    report_error(s, err::kBadOperand);
    return;
  }
  encode_source(s, SourceMode{SourceMode::kAccumulator, base});
}

void encode_source(AsmState& s, SourceMode mode) {
  skip_commas(s);
  const auto [operand, last] = take_field(s);
  if (operand.empty() || !last) {
    report_error(s, err::kBadOperand);
    return;
  }
  s.class_char = token_class(operand);
  const SourceForm* form = find_form(s.class_char);
  if (form == nullptr || (s.class_char == cls::kIndirect && !is_indirect_reg(operand))) {
    report_error(s, err::kBadOperand);
    return;
  }
  uint16_t value = source_value(s, operand);
  if (mode.kind == SourceMode::kAccumulator) {
    encode_accumulator(s, *form, mode.value, value);
  } else {
    encode_direct(s, *form, mode.value, value);
  }
}

}  // namespace kasm51
