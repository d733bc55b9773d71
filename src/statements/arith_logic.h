// ADD, ADDC, SUBB, ORL, ANL, XRL, INC, DEC, CLR, CPL, SETB, MUL, DIV, SWAP,
// DA and the rotates RL, RLC, RR, RRC. Each case reads its operands from
// line_buf at scan_pos and leaves code_word and length_code; errors are
// reported through report_error.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.h"
#include "isa/forms.h"
#include "statements/source_operand.h"

namespace kasm51 {

// Dispatcher cases. `suffix` is the mnemonic's letters behind its class
// prefix ("add", "orl", ... or "rl", "rr", "da").
void case_add(AsmState& s, std::string_view suffix);   // 'f'
void case_sub(AsmState& s, std::string_view suffix);   // 'g'
void case_anl(AsmState& s, std::string_view suffix);   // 'c'
void case_orl(AsmState& s, std::string_view suffix);   // 'd'
void case_xrl(AsmState& s, std::string_view suffix);   // 'e'
void case_inc(AsmState& s, std::string_view suffix);   // 'h'
void case_dec(AsmState& s, std::string_view suffix);   // 'i'
void case_setb(AsmState& s, std::string_view suffix);  // 'j'
void case_clr(AsmState& s, std::string_view suffix);   // 'k'
void case_cpl(AsmState& s, std::string_view suffix);   // 'l'
void case_swap(AsmState& s, std::string_view suffix);  // 'm'
void case_mul(AsmState& s, std::string_view suffix);   // 'n'
void case_div(AsmState& s, std::string_view suffix);   // 'o'
void case_rl(AsmState& s, std::string_view suffix);    // 'C'
void case_rr(AsmState& s, std::string_view suffix);    // 'D'
void case_da(AsmState& s, std::string_view suffix);    // 'L'

// The opcodes of ORL, ANL or XRL, from the instruction table.
struct LogicOpcodes {
  SourceOpcodes acc;  // A,src
  uint8_t direct_a;   // direct,A
  uint8_t direct_immediate;
  bool has_c;  // XRL has no C,bit
  uint8_t c_bit;
  uint8_t c_not_bit;  // C,/bit
};

consteval LogicOpcodes logic_of(std::string_view mnemonic) {
  const bool c = isa::has_form(mnemonic, "C,bit");
  return {acc_source(mnemonic),
          isa::opcode(mnemonic, "direct,A"),
          isa::opcode(mnemonic, "direct,#data"),
          c,
          c ? isa::opcode(mnemonic, "C,bit") : uint8_t{0},
          c ? isa::opcode(mnemonic, "C,/bit") : uint8_t{0}};
}

namespace logic_opcodes {
inline constexpr LogicOpcodes kOrl = logic_of("orl");
inline constexpr LogicOpcodes kAnl = logic_of("anl");
inline constexpr LogicOpcodes kXrl = logic_of("xrl");
}  // namespace logic_opcodes

// ORL, ANL, XRL with the destination A, C or direct.
void encode_logic(AsmState& s, const LogicOpcodes& opcodes);

// The opcodes of INC or DEC, from the instruction table; the register
// number is added for Rn and @Ri.
struct IncDecOpcodes {
  uint8_t a;
  uint8_t rn;
  uint8_t indirect;
  uint8_t direct;
  bool has_dptr;  // DEC has no DPTR form
  uint8_t dptr;
};

consteval IncDecOpcodes inc_dec_of(std::string_view mnemonic) {
  const bool dptr = isa::has_form(mnemonic, "DPTR");
  return {isa::opcode(mnemonic, "A"),
          isa::opcode(mnemonic, "Rn"),
          isa::opcode(mnemonic, "@Ri"),
          isa::opcode(mnemonic, "direct"),
          dptr,
          dptr ? isa::opcode(mnemonic, "DPTR") : uint8_t{0}};
}

// INC and DEC of A, Rn, @Ri, direct; INC DPTR.
void encode_inc_dec(AsmState& s, const IncDecOpcodes& opcodes);

// The opcodes of CLR or CPL, from the instruction table.
struct ClrCplOpcodes {
  uint8_t a;
  uint8_t c;
  uint8_t bit;
};

consteval ClrCplOpcodes clr_cpl_of(std::string_view mnemonic) {
  return {isa::opcode(mnemonic, "A"), isa::opcode(mnemonic, "C"), isa::opcode(mnemonic, "bit")};
}

// CLR and CPL of A, C or a bit.
void encode_clr_cpl(AsmState& s, const ClrCplOpcodes& opcodes);

}  // namespace kasm51
