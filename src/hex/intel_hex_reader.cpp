// parse_intel_hex: record by record, each checked before its bytes go
// into the address space.
#include "hex/intel_hex_reader.h"

#include <cstdio>
#include <string>

#include "hex/record_text.h"

namespace kasm51::hex {

namespace {

bool fail(ObjectError& error, std::size_t offset, std::string message) {
  error.offset = offset;
  error.message = std::move(message);
  return false;
}

// "address 0105h: line 7 gives 34h, line 3 gave 12h"
std::string contradiction(unsigned address, std::size_t line, uint8_t byte, std::size_t first_line,
                          uint8_t first_byte) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "address %04Xh: line %zu gives %02Xh, line %zu gave %02Xh", address, line,
                static_cast<unsigned>(byte), first_line, static_cast<unsigned>(first_byte));
  return buf;
}

// The address space as the records fill it: each address's byte and the
// line of the record that gave it first (0: none yet).
struct Space {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000);
  std::vector<uint32_t> line_of = std::vector<uint32_t>(0x10000);
};

// Lines are counted as far as 32 bits go; a text that long is refused
// by every caller's limit long before.
uint32_t line_key(std::size_t line) { return line < 0xFFFFFFFFu ? static_cast<uint32_t>(line) : 0xFFFFFFFFu; }

}  // namespace

bool parse_intel_hex(std::string_view text, std::vector<HexSegment>& segments, ObjectError& error) {
  segments.clear();
  Space space;
  std::vector<uint8_t> bytes;  // the record being read, reused for every line
  std::size_t pos = 0, line_number = 0;
  bool ended = false;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t start = pos;
    pos = end + 1;
    ++line_number;
    if (line.empty()) continue;
    if (ended) return fail(error, start, "text after the end-of-file record");
    if (line[0] != ':') return fail(error, start, "a record must start with ':', found " + quote_char(line[0]));
    if (line.size() < 11 || line.size() % 2 == 0) return fail(error, start, "a record of a wrong length");
    bytes.clear();
    for (std::size_t i = 1; i < line.size(); i += 2) {
      const int high = hex_digit_value(line[i]), low = hex_digit_value(line[i + 1]);
      if (high < 0) return fail(error, start + i, "not a hex digit: " + quote_char(line[i]));
      if (low < 0) return fail(error, start + i + 1, "not a hex digit: " + quote_char(line[i + 1]));
      bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    const std::size_t count = bytes[0];
    if (bytes.size() != count + 5) return fail(error, start, "the record's length does not match its count");
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    if (sum != 0) return fail(error, start, "bad checksum");
    const unsigned address = bytes[1] << 8 | bytes[2];
    const uint8_t type = bytes[3];
    switch (type) {
      case 0x00:
        if (address + count > 0x10000) return fail(error, start, "a record past FFFFh");
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t a = address + i;
          const uint8_t byte = bytes[4 + i];
          if (space.line_of[a] != 0 && space.bytes[a] != byte)
            return fail(error, start,
                        contradiction(static_cast<unsigned>(a), line_number, byte, space.line_of[a], space.bytes[a]));
          if (space.line_of[a] == 0) space.line_of[a] = line_key(line_number);
          space.bytes[a] = byte;
        }
        break;
      case 0x01: ended = true; break;
      case 0x02:
      case 0x04:
        if (count != 2) return fail(error, start, "an extended address record of a wrong length");
        if (bytes[4] != 0 || bytes[5] != 0) return fail(error, start, "an address beyond 64 KB");
        break;
      case 0x03:
      case 0x05: break;
      default: return fail(error, start + 7, "unknown record type");
    }
  }
  if (!ended) return fail(error, text.size(), "no end-of-file record");
  for (std::size_t a = 0; a < 0x10000;) {
    if (space.line_of[a] == 0) {
      ++a;
      continue;
    }
    std::size_t b = a;
    while (b < 0x10000 && space.line_of[b] != 0) ++b;
    segments.push_back(HexSegment{static_cast<uint16_t>(a), std::vector<uint8_t>(space.bytes.begin() + static_cast<std::ptrdiff_t>(a),
                                                                                   space.bytes.begin() + static_cast<std::ptrdiff_t>(b))});
    a = b;
  }
  return true;
}

}  // namespace kasm51::hex
