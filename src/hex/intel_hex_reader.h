// Reading Intel HEX: data records into the 64 KB address space of the
// 8051. Checks every record and says at which offset it goes wrong.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "hex/object_image.h"

namespace kasm51::hex {

// The bytes of one data record, at its address.
struct HexSegment {
  uint16_t address = 0;
  std::vector<uint8_t> bytes;
};

// Parses Intel HEX text: records ':' count address type data checksum,
// one a line (LF or CR LF; blank lines allowed). Data (00) records are
// kept in order; the end-of-file record (01) ends the text; the start
// records (03, 05) are read and ignored; extended address records (02,
// 04) are allowed only with a base of 0, as 16-bit addresses need. A
// record may not run past FFFFh. Returns true and fills `segments`, or
// returns false and fills `error` (the offset of the offending record's
// character).
bool parse_intel_hex(std::string_view text, std::vector<HexSegment>& segments, ObjectError& error);

}  // namespace kasm51::hex
