// The source-operand encoder shared by MOV, XCH, ADD, ADDC, SUBB, ORL, ANL
// and XRL: A,src in accumulator mode and MOV direct,src in direct mode.
// Reads line_buf at scan_pos; writes scan_pos, class_char and the
// statement result.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.h"
#include "isa/forms.h"

namespace kasm51 {

// The opcodes of one instruction's five sources, from the instruction
// table: Rn and @Ri add the register number to theirs.
struct SourceOpcodes {
  uint8_t rn;
  uint8_t indirect;
  uint8_t immediate;
  bool has_immediate;  // XCH has no A,#data
  uint8_t direct;
  uint8_t a;  // the source A
};

// The A,src forms of `mnemonic`: the source A is its A,direct form with the
// accumulator's address.
consteval SourceOpcodes acc_source(std::string_view mnemonic) {
  const bool immediate = isa::has_form(mnemonic, "A,#data");
  return {isa::opcode(mnemonic, "A,Rn"),
          isa::opcode(mnemonic, "A,@Ri"),
          immediate ? isa::opcode(mnemonic, "A,#data") : uint8_t{0},
          immediate,
          isa::opcode(mnemonic, "A,direct"),
          isa::opcode(mnemonic, "A,direct")};
}

// The sources of the instructions that take them: A,src of each, and
// MOV direct,src.
namespace source_opcodes {
inline constexpr SourceOpcodes kAdd = acc_source("add");
inline constexpr SourceOpcodes kAddc = acc_source("addc");
inline constexpr SourceOpcodes kOrl = acc_source("orl");
inline constexpr SourceOpcodes kAnl = acc_source("anl");
inline constexpr SourceOpcodes kXrl = acc_source("xrl");
inline constexpr SourceOpcodes kSubb = acc_source("subb");
inline constexpr SourceOpcodes kXch = acc_source("xch");
inline constexpr SourceOpcodes kMov = acc_source("mov");
inline constexpr SourceOpcodes kMovToDirect = {isa::opcode("mov", "direct,Rn"),
                                               isa::opcode("mov", "direct,@Ri"),
                                               isa::opcode("mov", "direct,#data"),
                                               true,
                                               isa::opcode("mov", "direct,direct"),
                                               isa::opcode("mov", "direct,A")};
}  // namespace source_opcodes

// True when the operand is exactly "@r0" or "@r1". Reports nothing.
inline bool is_indirect_reg(std::string_view operand) { return operand == "@r0" || operand == "@r1"; }

// The register number of a valid "@r0"/"@r1" or "r0".."r7": its last
// character's digit.
inline int register_of(std::string_view operand) { return operand.back() - '0'; }

// is_indirect_reg and register_of of token_buf.
bool check_indirect_reg(const AsmState& s);
inline int register_number(const AsmState& s) { return register_of(s.token_buf); }

// How encode_source forms its bytes: A,src (one byte for Rn and @Ri, two
// for the others), or MOV direct,src with the destination address already
// evaluated.
struct SourceMode {
  enum Kind { kAccumulator, kDirect };
  Kind kind;
  const SourceOpcodes& opcodes;
  uint16_t dest = 0;  // direct mode: the destination address
};

// Reads the first operand, which must be "a", then encode_source in
// accumulator mode with `opcodes`. Error 5 when the operand is missing or
// not "a".
void encode_acc_op(AsmState& s, const SourceOpcodes& opcodes);

// Skips commas, reads the source operand (the last field) and encodes it:
// Rn, @Ri, #data, direct or A. Error 5 for a missing source, a further
// operand, an invalid @Ri or any other form; error 4 for a #data the
// instruction lacks (XCH A,#data). On error the statement result is left
// as it was.
void encode_source(AsmState& s, SourceMode mode);

}  // namespace kasm51
