// Jumps, calls, returns, DJNZ, CJNE and NOP.
#include "statements/branch.h"

#include "operands/evaluate.h"
#include "base/diagnostics.h"
#include "scan/classify.h"
#include "scan/scanner.h"
#include "isa/forms.h"
#include "statements/source_operand.h"

namespace kasm51 {

namespace {

// The pass number counts from zero, so 1 means pass 2.
constexpr uint16_t kSecondPass = 1;

// AJMP and ACALL: the first byte holds address bits 10..8 in its bits 7..5
// above the opcode of the first page.
constexpr uint16_t kAjmp = isa::opcode("ajmp", "addr11");
constexpr uint16_t kAcall = isa::opcode("acall", "addr11");
constexpr uint16_t kPageMask = 0xF800;  // the 2 KB block: address bits 15..11
constexpr uint16_t kInPageMask = 0x07FF;

constexpr int16_t kLcall = isa::opcode("lcall", "addr16");
constexpr uint16_t kSjmp = isa::opcode("sjmp", "rel");
constexpr uint16_t kJmpIndirect = isa::opcode("jmp", "@A+DPTR");
constexpr int16_t kDjnzDirect = isa::opcode("djnz", "direct,rel");
constexpr uint16_t kDjnzRegister = isa::opcode("djnz", "Rn,rel");       // + n
constexpr int16_t kCjneImmediate = isa::opcode("cjne", "A,#data,rel");  // A,#data
constexpr int16_t kCjneDirect = isa::opcode("cjne", "A,direct,rel");    // A,direct
constexpr int16_t kCjneIndirect = isa::opcode("cjne", "@Ri,#data,rel"); // + i
constexpr int16_t kCjneRegister = isa::opcode("cjne", "Rn,#data,rel");  // + n
constexpr uint16_t kRet = isa::opcode("ret", "");
constexpr uint16_t kReti = isa::opcode("reti", "");
constexpr uint16_t kNop = isa::opcode("nop", "");

// A conditional jump's mnemonic suffix behind its class prefix and opcode.
struct Condition {
  // An empty suffix stands for the mnemonic that is just its class prefix.
  std::string_view suffix;
  // Becomes the high byte of code_word for the two-byte jumps and the length code for the bit
  // jumps.
  uint16_t opcode;
};

// Two-byte jumps on A or C: opcode, rel.
constexpr Condition kJzForms[] = {{"", isa::opcode("jz", "rel")}};
constexpr Condition kJnForms[] = {{"z", isa::opcode("jnz", "rel")}, {"c", isa::opcode("jnc", "rel")}};
constexpr Condition kJcForms[] = {{"", isa::opcode("jc", "rel")}};
// Three-byte jumps on a bit: opcode, bit, rel.
constexpr Condition kJbForms[] = {{"", isa::opcode("jb", "bit,rel")}, {"c", isa::opcode("jbc", "bit,rel")}};
constexpr Condition kJnbForms[] = {{"", isa::opcode("jnb", "bit,rel")}};

// Needs an exact match and returns nullptr otherwise. The pointer refers to the constant table, so
// it stays valid after the call.
template <std::size_t N>
const Condition* find_condition(const Condition (&forms)[N], std::string_view suffix) {
  for (const Condition& c : forms)
    if (c.suffix == suffix) return &c;
  return nullptr;
}

// AJMP and ACALL to the address `operand`. The target must lie in the
// 2 KB block of the next instruction; that is checked in pass 2, once
// forward references are known, and the code is formed either way.
void encode_absolute(AsmState& s, uint16_t constant, std::string_view operand) {
  uint16_t target = value_of(s, operand, -1);
  uint16_t next = static_cast<uint16_t>(s.cursor.location_counter + 2);
  if ((target & kPageMask) != (next & kPageMask) && s.pass == kSecondPass) {
    report_error(s, err::kJumpOutOfPage);
  }
  target &= kInPageMask;
  uint16_t first = static_cast<uint16_t>((target >> 8) * 0x20 + constant);
  s.code_word = static_cast<uint16_t>(first * 256 + (target & 0xFF));
}

// LJMP and LCALL: the only operand, a 16-bit address.
void encode_long(AsmState& s, bool suffix_ok) {
  // A wrong suffix skips the operand, so it yields one error and none from the evaluator. The
  // length code is left to the callers.
  if (suffix_ok) {
    const auto [operand, last] = take_field(s);
    if (last) {
      s.code_word = value_of(s, operand, -1);
      return;
    }
  }
  report_error(s, err::kBadOperand);
}

// JZ, JNZ, JC, JNC: opcode, rel.
template <std::size_t N>
void encode_jump_on(AsmState& s, const Condition (&forms)[N], std::string_view suffix) {
  // Set before the suffix check, so "jzx" also leaves length code 2. It also precedes
  // relative_operand, as it does at the other calls in this file.
  s.length_code = length::kTwo;
  const Condition* c = find_condition(forms, suffix);
  if (c == nullptr) return report_error(s, err::kBadOperation);
  s.code_word = static_cast<uint16_t>(c->opcode * 256 + relative_operand(s));
}

// JB, JBC, JNB: opcode, bit, rel.
template <std::size_t N>
void encode_jump_on_bit(AsmState& s, const Condition (&forms)[N], std::string_view suffix) {
  const Condition* c = find_condition(forms, suffix);
  if (c == nullptr) return report_error(s, err::kBadOperation);
  // The opcode travels in the length code and code_word carries bit and rel: jb p1.0,$ gives 20h
  // and 90FDh. A wrong suffix returns earlier and leaves the length code alone.
  s.length_code = static_cast<int16_t>(c->opcode);
  bit_rel_operands(s);
}

}  // namespace

void case_ajmp(AsmState& s, std::string_view suffix) {
  s.length_code = length::kTwo;
  if (suffix != "p") return report_error(s, err::kBadOperation);
  const auto [operand, last] = take_field(s);
  // A second operand is refused before evaluation, so code_word is not written.
  if (!last) return report_error(s, err::kBadOperation);
  encode_absolute(s, kAjmp, operand);
}

void case_acall(AsmState& s, std::string_view suffix) {
  bool done = false;
  if (suffix == "ll") {
    const auto [operand, last] = take_field(s);
    if (last) {
      encode_absolute(s, kAcall, operand);
      done = true;
    }
  }
  // A wrong suffix and an extra operand share this error, whereas case_ajmp reports kBadOperation
  // for both.
  if (!done) report_error(s, err::kBadOperand);
  s.length_code = length::kTwo;
}

void case_ljmp(AsmState& s, std::string_view suffix) {
  // code_word holds just the target for LJMP and LCALL alike, so the length code is what tells the
  // two apart.
  s.length_code = length::kLjmp;
  encode_long(s, suffix == "p");
}

void case_lcall(AsmState& s, std::string_view suffix) {
  encode_long(s, suffix == "ll");
  s.length_code = kLcall;
}

void case_sjmp(AsmState& s, std::string_view suffix) {
  s.length_code = length::kTwo;
  if (suffix != "p") return report_error(s, err::kBadAddress);
  s.code_word = static_cast<uint16_t>(kSjmp * 256 + relative_operand(s));
}

void case_jmp(AsmState& s, std::string_view suffix) {
  s.length_code = length::kOne;
  if (suffix.empty()) {
    const auto [operand, last] = take_field(s);
    // The operand is compared as text, not evaluated. This is the one form accepted, so an address
    // such as 1234h is an error.
    if (last && operand == "@a+dptr") {
      s.code_word = kJmpIndirect;
      return;
    }
  }
  report_error(s, err::kBadAddress);
}

void case_jz(AsmState& s, std::string_view suffix) { encode_jump_on(s, kJzForms, suffix); }

void case_jn(AsmState& s, std::string_view suffix) { encode_jump_on(s, kJnForms, suffix); }

void case_jc(AsmState& s, std::string_view suffix) { encode_jump_on(s, kJcForms, suffix); }

void case_jb(AsmState& s, std::string_view suffix) { encode_jump_on_bit(s, kJbForms, suffix); }

void case_jnb(AsmState& s, std::string_view suffix) { encode_jump_on_bit(s, kJnbForms, suffix); }

void case_djnz(AsmState& s, std::string_view suffix) {
  if (suffix != "z") return report_error(s, err::kBadOperation);
  const auto [counter, at_end] = take_token(s, ',');
  // Catches a line with no counter. "djnz r0" gets past this point and fails on its missing target
  // instead.
  if (at_end) return report_error(s, err::kBadOperand);
  s.class_char = token_class(counter);
  skip_commas(s);
  if (s.class_char == cls::kRegister) {
    s.length_code = length::kTwo;
    // The register number is part of the opcode: r2 gives D8h + 2 = DAh, and the jump stays at two
    // bytes.
    uint16_t opcode = static_cast<uint16_t>(kDjnzRegister + register_of(counter));
    s.code_word = static_cast<uint16_t>(opcode * 256 + relative_operand(s));
  } else if (s.class_char == cls::kOther) {
    s.length_code = kDjnzDirect;
    // The direct address fills the high byte because the opcode is in the length code: djnz 30h,$
    // gives D5h and 30FDh.
    uint16_t direct = value_of(s, counter, 0xFF);
    s.code_word = static_cast<uint16_t>(direct * 256 + relative_operand(s));
  } else {
    report_error(s, err::kBadOperation);
  }
}

void case_cjne(AsmState& s, std::string_view suffix) {
  if (suffix != "e") return report_error(s, err::kBadOperation);
  encode_cjne(s);
}

namespace {

// CJNE A,#data,rel and CJNE A,direct,rel; scan_pos is on the second operand.
void encode_cjne_acc(AsmState& s) {
  // Remembered because the second operand must be classified before the form is known, and the
  // immediate form reads it again.
  uint16_t second = s.scan_pos;
  const auto [compared, at_end] = take_token(s, ',');
  if (at_end) return report_error(s, err::kBadOperand);
  s.class_char = token_class(compared);
  skip_commas(s);
  if (s.class_char == cls::kImmediate) {
    s.length_code = kCjneImmediate;
    // Goes back to the second operand, since imm_rel_operands reads both the data and the target.
    // Without this it would start at the target.
    s.scan_pos = second;
    imm_rel_operands(s);
  } else if (s.class_char == cls::kOther) {
    s.length_code = kCjneDirect;
    // No step back is needed here: the token is already in hand and scan_pos is on the target.
    uint16_t direct = value_of(s, compared, 0xFF);
    s.code_word = static_cast<uint16_t>(direct * 256 + relative_operand(s));
  } else {
    report_error(s, err::kBadOperation);
  }
}

}  // namespace

// Chooses the form by the class of the first operand. Only A can be compared with a direct
// address; Rn and @Ri take immediate data alone.
void encode_cjne(AsmState& s) {
  const auto [first, at_end] = take_token(s, ',');
  if (at_end) return report_error(s, err::kBadOperand);
  s.class_char = token_class(first);
  skip_commas(s);
  switch (s.class_char) {
    case cls::kA: return encode_cjne_acc(s);
    case cls::kRegister:
      // Set before the rest is read, so cjne r0,30h,$ reports an error but still leaves B8h.
      s.length_code = static_cast<int16_t>(kCjneRegister + register_of(first));
      return imm_rel_operands(s);
    case cls::kIndirect:
      // Has to precede the opcode sum: only @r0 and @r1 exist, giving B6h and B7h, while @r2 would
      // run into B8h, the code for r0.
      if (!is_indirect_reg(first)) return report_error(s, err::kBadOperand);
      s.length_code = static_cast<int16_t>(kCjneIndirect + register_of(first));
      return imm_rel_operands(s);
    default: return report_error(s, err::kBadOperation);
  }
}

// The operand field is not read, so "ret 5" assembles as RET. The length code is 1 even after a
// wrong suffix.
void case_ret(AsmState& s, std::string_view suffix) {
  if (suffix.empty()) {
    s.code_word = kRet;
  } else if (suffix == "i") {
    s.code_word = kReti;
  } else {
    report_error(s, err::kBadOperation);
  }
  s.length_code = length::kOne;
}

void case_nop(AsmState& s, std::string_view suffix) {
  s.length_code = length::kOne;
  // Only the suffix is checked; text after the mnemonic is ignored, as in case_ret.
  if (!suffix.empty()) return report_error(s, err::kBadOperation);
  s.code_word = kNop;
}

}  // namespace kasm51
