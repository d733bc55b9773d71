// The source-operand encoder shared by MOV, XCH, ADD, ADDC, SUBB, ORL, ANL
// and XRL: A,src in accumulator mode and MOV direct,src in direct mode.
// Reads line_buf at scan_pos; writes token_buf, class_char and the
// statement result.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/asm_state.h"

namespace kasm51 {

// True when token_buf is exactly "@r0" or "@r1".
bool check_indirect_reg(const AsmState& s);

// How encode_source forms its opcodes: A,src with a source base, or
// MOV direct,src with the destination address already evaluated.
struct SourceMode {
  enum Kind { kAccumulator, kDirect };
  Kind kind;
  uint16_t value;  // the source base, or the destination address
};

// Reads the first operand, which must be "a", then encode_source in
// accumulator mode with `base`.
void encode_acc_op(AsmState& s, uint16_t base);

// Skips commas, reads the source operand (the last field) and encodes it.
void encode_source(AsmState& s, SourceMode mode);

}  // namespace kasm51
