// What the text record formats (Intel HEX, S-records) share: 16 data
// bytes to a record, each byte as two upper-case hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kasm51::hex {

inline constexpr std::size_t kRecordBytes = 16;

inline void append_byte(std::string& out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

}  // namespace kasm51::hex
