// The upper-case hexadecimal fields of the object file and the listing,
// formatted into a character array: both format every byte of a program,
// so these skip the string appends of put_hex and put_hex_padded (which
// build on them).
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/asm_state.h"

namespace kasm51 {

// Digits of value without leading zeros; 1 for 0.
inline int significant_digits(uint16_t value) {
  return value >= 0x1000 ? 4 : value >= 0x100 ? 3 : value >= 0x10 ? 2 : 1;
}

// Writes the last `digits` hex digits of value at out; returns out + digits.
inline char* put_hex_digits(char* out, uint16_t value, int digits) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kHexDigits[value & 0xF];
    value = static_cast<uint16_t>(value >> 4);
  }
  return out + digits;
}

// Writes the field of put_hex_padded (at most 8 characters): 2 digits or
// more for length code 1; above 2 the first opcode byte (02h for LJMP, else
// the length code) in 2 digits or more, then 4; 4 digits otherwise.
inline char* put_hex_field(char* out, uint16_t value, int16_t length_code) {
  if (length_code > 2) {
    const uint16_t first = length_code == length::kLjmp ? 0x02 : static_cast<uint16_t>(length_code);
    out = put_hex_digits(out, first, std::max(2, significant_digits(first)));
  }
  return put_hex_digits(out, value, length_code == 1 ? std::max(2, significant_digits(value)) : 4);
}

}  // namespace kasm51
