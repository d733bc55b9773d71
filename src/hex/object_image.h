// Reading kasm51's object file: 4 hex digits start address, 4 hex digits
// end address (the location counter after the last line), then 2 hex
// digits per byte of the image from the start address on. Checks the text
// and says at which offset it goes wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kasm51::hex {

// A program image and the addresses its object file's header gives.
struct ObjectImage {
  uint16_t start = 0;
  uint16_t end = 0;
  std::vector<uint8_t> bytes;  // bytes[i] belongs to address start + i (mod 65536)
};

// Why an object file was refused: the offset of the first offending
// character (counted from 0) and a message that names the fault.
struct ObjectError {
  std::size_t offset = 0;
  std::string message;
};

// The number of bytes the header's range holds: (end - start) modulo
// 65536, or the whole 64 KB when end equals start (an empty program or
// one that fills the address space and wraps to its start).
std::size_t range_size(uint16_t start, uint16_t end);

// The longest text that can be a valid object file: the header, 65536
// bytes and a final CR LF. Any longer text has a fault within its first
// kMaxObjectText + 1 characters.
inline constexpr std::size_t kMaxObjectText = 8 + 2 * 65536 + 2;

// Parses an object file's text. Hex digits may be of either case. One
// line end (LF or CR LF) is allowed at the very end of the text, as an
// editor may add it; any other character that is no hex digit is refused.
// Refused too: a text that ends inside the 8-digit header, an odd number
// of image digits, and an image longer than range_size() (an image of
// more than 65536 bytes, from a program that ran the location counter past
// FFFFh, is said to be larger than the code memory). Returns true and
// fills `image`, or returns false and fills `error`.
bool parse_object(std::string_view text, ObjectImage& image, ObjectError& error);

// A character as a message shows it: 'x', or an escape such as '\n' or
// '\x1a' for one that does not print.
std::string quote_char(char c);

}  // namespace kasm51::hex
