// What the text record formats (Intel HEX, S-records) share: 16 data
// bytes to a record, each byte as two upper-case hex digits, checksums
// over the sum of a record's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kasm51::hex {

inline constexpr std::size_t kRecordBytes = 16;

// A hex digit's value (either case), or -1 for any other character.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

inline void append_byte(std::string& out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

// Appends `count` bytes as digits and returns their sum modulo 256, from
// which each format makes its record's checksum.
inline uint8_t append_summed(std::string& out, const uint8_t* bytes, std::size_t count) {
  uint8_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    append_byte(out, bytes[i]);
    sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  return sum;
}

}  // namespace kasm51::hex
