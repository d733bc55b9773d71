// The source-operand encoder shared by MOV, XCH, ADD, ADDC, SUBB, ORL, ANL
// and XRL: A,src in accumulator mode and MOV direct,src in direct mode.
// Reads line_buf at scan_pos; writes scan_pos, class_char and the
// statement result.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// Source bases of the A,src instructions: the opcode of A,Rn is the base
// plus 28h + n, of A,@Ri base + 26h + i, of A,#data base + 24h and of
// A,direct base + 25h.
namespace source_base {
inline constexpr uint16_t kAdd = 0x00;
inline constexpr uint16_t kAddc = 0x10;
inline constexpr uint16_t kOrl = 0x20;
inline constexpr uint16_t kAnl = 0x30;
inline constexpr uint16_t kXrl = 0x40;
inline constexpr uint16_t kSubb = 0x70;
inline constexpr uint16_t kXch = 0xA0;
inline constexpr uint16_t kMov = 0xC0;
}  // namespace source_base

// True when the operand is exactly "@r0" or "@r1". Reports nothing.
inline bool is_indirect_reg(std::string_view operand) { return operand == "@r0" || operand == "@r1"; }

// The register number of a valid "@r0"/"@r1" or "r0".."r7": its last
// character's digit.
inline int register_of(std::string_view operand) { return operand.back() - '0'; }

// is_indirect_reg and register_of of token_buf.
bool check_indirect_reg(const AsmState& s);
inline int register_number(const AsmState& s) { return register_of(s.token_buf); }

// How encode_source forms its opcodes: A,src with a source base, or
// MOV direct,src with the destination address already evaluated.
struct SourceMode {
  enum Kind { kAccumulator, kDirect };
  Kind kind;
  uint16_t value;  // the source base, or the destination address
};

// Reads the first operand, which must be "a", then encode_source in
// accumulator mode with `base`. Error 5 when the operand is missing or not
// "a".
void encode_acc_op(AsmState& s, uint16_t base);

// Skips commas, reads the source operand (the last field) and encodes it:
// Rn, @Ri, #data, direct or A. Error 5 for a missing source, a further
// operand, an invalid @Ri or any other form; error 4 for XCH A,#data. On
// error the statement result is left as it was.
void encode_source(AsmState& s, SourceMode mode);

}  // namespace kasm51
