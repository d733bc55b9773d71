// check_indirect_reg, encode_acc_op and encode_source.
#include "statements/source_operand.h"

#include "operands/evaluate.h"
#include "operands/symbols.h"
#include "base/diagnostics.h"
#include "scan/classify.h"
#include "scan/scanner.h"

namespace kasm51 {

namespace {

// The accumulator's address in the special-function-register space, the
// built-in name acc's: the source A is encoded as this direct address.
constexpr uint16_t kAccAddress = [] {
  for (const PredefinedSymbol& p : kPredefinedSymbols)
    if (p.name == "acc") return p.value;
  throw "no built-in name acc";
}();

// The source forms and where each finds its opcode.
struct SourceForm {
  char class_char;
  uint8_t SourceOpcodes::*opcode;
};

constexpr SourceForm kSourceForms[] = {
    {cls::kRegister, &SourceOpcodes::rn},          // Rn: n added
    {cls::kIndirect, &SourceOpcodes::indirect},    // @Ri: i added
    {cls::kImmediate, &SourceOpcodes::immediate},  // #data
    {cls::kOther, &SourceOpcodes::direct},         // direct
    {cls::kA, &SourceOpcodes::a},                  // A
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

// The opcode of the form, the register number added for Rn and @Ri.
uint16_t opcode_of(const SourceForm& form, const SourceOpcodes& opcodes, uint16_t value) {
  uint16_t opcode = opcodes.*form.opcode;
  return is_register_form(form.class_char) ? static_cast<uint16_t>(opcode + value) : opcode;
}

void encode_accumulator(AsmState& s, const SourceForm& form, const SourceOpcodes& opcodes, uint16_t value) {
  if (is_register_form(form.class_char)) {
    s.code_word = opcode_of(form, opcodes, value);
    s.length_code = length::kOne;
    return;
  }
  if (form.class_char == cls::kImmediate && !opcodes.has_immediate) {
    report_error(s, err::kBadOperation);  // no XCH A,#data; its value was still evaluated
    return;
  }
  s.code_word = static_cast<uint16_t>(opcode_of(form, opcodes, value) * 256 + value);
  s.length_code = length::kTwo;
}

void encode_direct(AsmState& s, const SourceForm& form, const SourceOpcodes& opcodes, uint16_t dest,
                   uint16_t value) {
  const uint16_t opcode = opcode_of(form, opcodes, value);
  if (form.class_char == cls::kImmediate || form.class_char == cls::kOther) {
    // Three bytes: 75 dest data, or 85 source dest.
    bool immediate = form.class_char == cls::kImmediate;
    s.code_word = static_cast<uint16_t>(immediate ? dest * 256 + value : value * 256 + dest);
    s.length_code = static_cast<int16_t>(opcode);
    return;
  }
  // F5 dest, 88+n dest, 86+i dest.
  s.code_word = static_cast<uint16_t>(opcode * 256 + dest);
  s.length_code = length::kTwo;
}

}  // namespace

bool check_indirect_reg(const AsmState& s) { return is_indirect_reg(s.token_buf); }

void encode_acc_op(AsmState& s, const SourceOpcodes& opcodes) {
  const auto [first, at_end] = take_token(s, ',');
  if (at_end || first != "a") {
    report_error(s, err::kBadOperand);
    return;
  }
  encode_source(s, SourceMode{SourceMode::kAccumulator, opcodes});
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
    encode_accumulator(s, *form, mode.opcodes, value);
  } else {
    encode_direct(s, *form, mode.opcodes, mode.dest, value);
  }
}

}  // namespace kasm51
