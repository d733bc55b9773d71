// Placeholder until the encoders land.
#include "statements/source_operand.h"

namespace kasm51 {

bool check_indirect_reg(const AsmState& s) { (void)s; return false; }
void encode_acc_op(AsmState& s, uint16_t base) { (void)s; (void)base; }
void encode_source(AsmState& s, SourceMode mode) { (void)s; (void)mode; }

}  // namespace kasm51
