// Numeric literals: decimal, hexadecimal (suffix h) and binary (suffix b),
// 16-bit with wrap, checked against a signed 16-bit limit. Reports errors 5
// and 6; touches no other state.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// Reads the literal that starts at position 1 of `text` (position 0 holds a
// prefix: '#', or the sign of a relative offset). An empty literal is 0.
// A '-' at position 1 with a value up to 128 gives the 8-bit two's
// complement. A value outside 0..limit (signed; a negative limit means no
// limit) is error 6; a character that is no digit of the radix is error 5;
// both give 0.
uint16_t parse_number(AsmState& s, std::string_view text, int16_t limit);

// parse_number of a literal without its prefix character.
uint16_t parse_literal(AsmState& s, std::string_view literal, int16_t limit);

}  // namespace kasm51
