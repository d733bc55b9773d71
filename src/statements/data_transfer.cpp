// MOV in its nineteen forms, MOVC, MOVX, XCH, XCHD, PUSH and POP.
#include "statements/data_transfer.h"

#include "operands/evaluate.h"
#include "base/diagnostics.h"
#include "scan/classify.h"
#include "scan/scanner.h"
#include "isa/forms.h"
#include "statements/source_operand.h"

namespace kasm51 {

namespace {

constexpr uint16_t kMovDptrImmediate = isa::opcode("mov", "DPTR,#data16");  // 90 high low
constexpr uint16_t kMovCBit = isa::opcode("mov", "C,bit");                   // A2 bit
constexpr uint16_t kMovBitC = isa::opcode("mov", "bit,C");                   // 92 bit
constexpr uint16_t kXchd = isa::opcode("xchd", "A,@Ri");                     // D6+i
constexpr uint16_t kPush = isa::opcode("push", "direct");
constexpr uint16_t kPop = isa::opcode("pop", "direct");

// The sources of MOV Rn,src or MOV @Ri,src: the register number is added
// to each opcode.
struct RegOpcodes {
  uint16_t a;
  uint16_t immediate;
  uint16_t direct;
};

// The MOV forms of the destination `dest` ("Rn" or "@Ri").
consteval RegOpcodes reg_opcodes(std::string_view dest) {
  std::string_view a = dest == "Rn" ? "Rn,A" : "@Ri,A";
  std::string_view immediate = dest == "Rn" ? "Rn,#data" : "@Ri,#data";
  std::string_view direct = dest == "Rn" ? "Rn,direct" : "@Ri,direct";
  return {isa::opcode("mov", a), isa::opcode("mov", immediate), isa::opcode("mov", direct)};
}
constexpr RegOpcodes kMovToRegister = reg_opcodes("Rn");
constexpr RegOpcodes kMovToIndirect = reg_opcodes("@Ri");

struct RegForm {
  char class_char;
  uint16_t RegOpcodes::*opcode;
};
constexpr RegForm kRegForms[] = {
    {cls::kA, &RegOpcodes::a},                  // F8+k
    {cls::kImmediate, &RegOpcodes::immediate},  // 78+k data
    {cls::kOther, &RegOpcodes::direct},         // A8+k direct
};

// The forms of MOVC and MOVX; an @Ri operand adds i to the opcode.
struct MovcxForm {
  char letter;
  char first;
  char second;
  uint16_t opcode;
};
constexpr MovcxForm kMovcxForms[] = {
    {'c', cls::kA, cls::kAtADptr, isa::opcode("movc", "A,@A+DPTR")},
    {'c', cls::kA, cls::kAtAPc, isa::opcode("movc", "A,@A+PC")},
    {'x', cls::kA, cls::kAtDptr, isa::opcode("movx", "A,@DPTR")},
    {'x', cls::kA, cls::kIndirect, isa::opcode("movx", "A,@Ri")},
    {'x', cls::kAtDptr, cls::kA, isa::opcode("movx", "@DPTR,A")},
    {'x', cls::kIndirect, cls::kA, isa::opcode("movx", "@Ri,A")},
};

// Reads the last operand; empty (after error 5) when it is missing or more
// operands follow it.
std::string_view read_last_operand(AsmState& s) {
  const auto [operand, last] = take_field(s);
  if (operand.empty() || !last) {
    report_error(s, err::kBadOperand);
    return {};
  }
  return operand;
}

// MOV DPTR,#data16.
void encode_mov_dptr(AsmState& s) {
  const auto [operand, last] = take_field(s);
  s.class_char = token_class(operand);
  if (!last || operand.size() < 2 || s.class_char != cls::kImmediate) {
    report_error(s, err::kBadOperand);
    return;
  }
  s.code_word = immediate_of(s, operand, -1);
  s.length_code = kMovDptrImmediate;
}

// MOV C,bit. The code stays set when something follows the bit.
void encode_mov_c(AsmState& s) {
  s.code_word = static_cast<uint16_t>(kMovCBit * 256 + bit_operand(s));
  s.length_code = length::kTwo;
  if (s.scan_pos < s.line_buf.size()) report_error(s, err::kBadOperand);
}

// MOV direct,src and MOV bit,C; `first` is the scan position of the
// destination, which is read again once the source is known.
void encode_mov_direct(AsmState& s, uint16_t first) {
  const auto [source, last] = take_field(s);
  if (!last) {
    report_error(s, err::kBadOperand);
    return;
  }
  bool to_bit = source == "c";
  s.scan_pos = first;
  if (to_bit) {
    s.code_word = static_cast<uint16_t>(kMovBitC * 256 + bit_operand(s));
    s.length_code = length::kTwo;
    return;
  }
  uint16_t dest = value_of(s, take_field(s).text, 0xFF);
  encode_source(s, SourceMode{SourceMode::kDirect, source_opcodes::kMovToDirect, dest});
}

// One operand of MOVC/MOVX, classified; false (after error 5) for an
// invalid @Ri. `reg` receives i of a valid @Ri.
bool classify_movcx_operand(AsmState& s, std::string_view operand, int& reg) {
  s.class_char = token_class(operand);
  if (s.class_char != cls::kIndirect) return true;
  if (!is_indirect_reg(operand)) {
    report_error(s, err::kBadOperand);
    return false;
  }
  reg = register_of(operand);
  return true;
}

}  // namespace

void case_mov(AsmState& s, std::string_view suffix) {
  if (suffix.empty()) {
    encode_mov(s);
  } else if (suffix.size() > 1) {  // such as "movcx"
    report_error(s, err::kBadOperation);
  } else {
    encode_movc_movx(s, suffix[0]);
  }
}

void encode_mov(AsmState& s) {
  uint16_t first = s.scan_pos;
  const auto [dest, at_end] = take_token(s, ',');
  if (at_end) {
    report_error(s, err::kBadOperand);
    return;
  }
  s.class_char = token_class(dest);
  skip_commas(s);
  switch (s.class_char) {
    case cls::kA: return encode_source(s, SourceMode{SourceMode::kAccumulator, source_opcodes::kMov});
    case cls::kDptr: return encode_mov_dptr(s);
    case cls::kC: return encode_mov_c(s);
    case cls::kRegister: return encode_mov_reg(s, cls::kRegister, register_of(dest));
    case cls::kIndirect:
      if (!is_indirect_reg(dest)) return report_error(s, err::kBadOperand);
      return encode_mov_reg(s, cls::kIndirect, register_of(dest));
    case cls::kOther: return encode_mov_direct(s, first);
    default: return report_error(s, err::kBadOperation);
  }
}

void encode_mov_reg(AsmState& s, char dest_class, int k) {
  const RegOpcodes& opcodes = dest_class == cls::kIndirect ? kMovToIndirect : kMovToRegister;
  skip_commas(s);
  const std::string_view source = read_last_operand(s);
  if (source.empty()) return;
  s.class_char = token_class(source);
  for (const RegForm& f : kRegForms) {
    if (f.class_char != s.class_char) continue;
    uint16_t opcode = static_cast<uint16_t>(opcodes.*f.opcode + k);
    if (f.class_char == cls::kA) {
      s.code_word = opcode;
      s.length_code = length::kOne;
    } else {
      uint16_t value = f.class_char == cls::kImmediate ? immediate_of(s, source, 0xFF) : value_of(s, source, 0xFF);
      s.code_word = static_cast<uint16_t>(opcode * 256 + value);
      s.length_code = length::kTwo;
    }
    return;
  }
  report_error(s, err::kBadOperand);
}

void encode_movc_movx(AsmState& s, char letter) {
  const auto [dest, at_end] = take_token(s, ',');
  if (at_end) {
    report_error(s, err::kBadOperand);
    return;
  }
  skip_commas(s);
  s.length_code = length::kOne;  // from here on, also after an error
  if (letter != 'c' && letter != 'x') return report_error(s, err::kBadOperation);
  int reg = 0;
  if (!classify_movcx_operand(s, dest, reg)) return;
  char first = s.class_char;
  const auto [source, last] = take_field(s);
  if (!last) return report_error(s, err::kBadOperand);  // a third operand
  if (!classify_movcx_operand(s, source, reg)) return;
  for (const MovcxForm& f : kMovcxForms) {
    if (f.letter == letter && f.first == first && f.second == s.class_char) {
      s.code_word = static_cast<uint16_t>(f.opcode + reg);
      return;
    }
  }
  report_error(s, err::kBadOperand);
}

void case_xch(AsmState& s, std::string_view suffix) {
  if (suffix.empty()) return encode_acc_op(s, source_opcodes::kXch);
  if (suffix != "d") return report_error(s, err::kBadOperation);
  // XCHD A,@Ri
  const auto [first, at_end] = take_token(s, ',');
  if (at_end || first != "a") return report_error(s, err::kBadOperand);
  skip_commas(s);
  const std::string_view source = read_last_operand(s);
  if (source.empty()) return;
  s.length_code = length::kOne;
  s.class_char = token_class(source);
  if (s.class_char != cls::kIndirect || !is_indirect_reg(source)) return report_error(s, err::kBadOperand);
  s.code_word = static_cast<uint16_t>(kXchd + register_of(source));
}

namespace {

// PUSH direct and POP direct: the operand is evaluated without being
// classified, so "push a" is PUSH ACC.
void encode_stack(AsmState& s, bool suffix_ok, uint16_t opcode) {
  s.length_code = length::kTwo;
  if (!suffix_ok) return report_error(s, err::kBadOperation);
  const auto [operand, last] = take_field(s);
  if (!last) return report_error(s, err::kBadOperation);
  s.code_word = static_cast<uint16_t>(opcode * 256 + value_of(s, operand, 0xFF));
}

}  // namespace

void case_push(AsmState& s, std::string_view suffix) { encode_stack(s, suffix == "h", kPush); }

void case_pop(AsmState& s, std::string_view suffix) { encode_stack(s, suffix.empty(), kPop); }

}  // namespace kasm51
