// Operand evaluation: values, immediates, bit addresses, relative offsets
// and the operand tails of MUL/DIV, CJNE and JB/JNB/JBC. Reads the operand
// given (or token_buf), line_buf at scan_pos, location_counter, length_code
// and pass; writes scan_pos and (the tails) code_word.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// The value of an operand: a number, a name, or name+number / name-number,
// checked against `limit` (-1: none). Range errors of names are reported in
// pass 2 only. 0 on error.
uint16_t value_of(AsmState& s, std::string_view operand, int16_t limit);

// The value of a '#' operand, as value_of of the rest; error 5 without '#'.
uint16_t immediate_of(AsmState& s, std::string_view operand, int16_t limit);

// value_of and immediate_of of the token in token_buf.
uint16_t operand_value(AsmState& s, int16_t limit);
uint16_t immediate_value(AsmState& s, int16_t limit);

// Reads the next field as a bit address: reg.bit with a built-in register,
// a built-in name, or a number up to 255.
uint16_t bit_operand(AsmState& s);

// Skips commas and reads the last field as a relative jump offset (a byte),
// for an instruction of length 2 when length_code is 2, else 3.
uint16_t relative_operand(AsmState& s);

// MUL AB / DIV AB: code_word = code when next_letter is NUL and the only
// operand is "ab"; otherwise error 4.
void mul_div_operand(AsmState& s, uint16_t code, char next_letter);

// The #data,rel tail of CJNE: code_word = data * 256 + offset.
void imm_rel_operands(AsmState& s);

// The bit,rel tail of JB, JNB, JBC: code_word = bit * 256 + offset.
void bit_rel_operands(AsmState& s);

}  // namespace kasm51
