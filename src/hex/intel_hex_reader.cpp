// parse_intel_hex: record by record, each checked before it is kept.
#include "hex/intel_hex_reader.h"

#include <string>

#include "hex/record_text.h"

namespace kasm51::hex {

namespace {

bool fail(ObjectError& error, std::size_t offset, std::string message) {
  error.offset = offset;
  error.message = std::move(message);
  return false;
}

}  // namespace

bool parse_intel_hex(std::string_view text, std::vector<HexSegment>& segments, ObjectError& error) {
  segments.clear();
  std::size_t pos = 0;
  bool ended = false;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t start = pos;
    pos = end + 1;
    if (line.empty()) continue;
    if (ended) return fail(error, start, "text after the end-of-file record");
    if (line[0] != ':') return fail(error, start, "a record must start with ':', found " + quote_char(line[0]));
    if (line.size() < 11 || line.size() % 2 == 0) return fail(error, start, "a record of a wrong length");
    std::vector<uint8_t> bytes;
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
        segments.push_back(HexSegment{static_cast<uint16_t>(address),
                                      std::vector<uint8_t>(bytes.begin() + 4, bytes.end() - 1)});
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
  return true;
}

}  // namespace kasm51::hex
