// The upper-case hexadecimal fields of the object file and the listing,
// formatted into a character array: both format every byte of a program,
// so these skip the string appends of put_hex and put_hex_padded (which
// build on them) and take a byte's two digits from a table.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/asm_state.h"
#include "isa/forms.h"

namespace kasm51 {

// "00" to "FF", the two digits of each byte.
inline constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (int b = 0; b < 256; ++b) pairs[b] = {kDigits[b >> 4], kDigits[b & 0xF]};
  return pairs;
}();

// Digits of value without leading zeros; 1 for 0.
inline int significant_digits(uint16_t value) {
  return value >= 0x1000 ? 4 : value >= 0x100 ? 3 : value >= 0x10 ? 2 : 1;
}

// Writes the two digits of a byte at out; returns out + 2.
inline char* put_hex_byte(char* out, uint8_t byte) {
  out[0] = kHexPairs[byte][0];
  out[1] = kHexPairs[byte][1];
  return out + 2;
}

// Writes the four digits of a 16-bit value at out; returns out + 4.
inline char* put_hex_word(char* out, uint16_t value) {
  put_hex_byte(out, static_cast<uint8_t>(value >> 8));
  return put_hex_byte(out + 2, static_cast<uint8_t>(value & 0xFF));
}

// Writes the last `digits` hex digits of value at out; returns out + digits.
inline char* put_hex_digits(char* out, uint16_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kHexPairs[value & 0xF][1];
    value = static_cast<uint16_t>(value >> 4);
  }
  return out + digits;
}

// At least two digits: two for a byte, more for a larger value.
inline char* put_hex_min2(char* out, uint16_t value) {
  return value <= 0xFF ? put_hex_byte(out, static_cast<uint8_t>(value))
                       : put_hex_digits(out, value, significant_digits(value));
}

// Writes the field of put_hex_padded (at most 8 characters): 2 digits or
// more for length code 1; above 2 the first opcode byte (02h for LJMP, else
// the length code) in 2 digits or more, then 4; 4 digits otherwise.
inline char* put_hex_field(char* out, uint16_t value, int16_t length_code) {
  if (length_code == 1) return put_hex_min2(out, value);
  if (length_code > 2)
    out = put_hex_min2(out, length_code == length::kLjmp ? uint16_t{isa::opcode("ljmp", "addr16")}
                                                     : static_cast<uint16_t>(length_code));
  return put_hex_word(out, value);
}

}  // namespace kasm51
