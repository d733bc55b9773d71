// Reading Intel HEX: data records into the 64 KB address space of the
// 8051. Checks every record and says at which offset it goes wrong. The
// reader keeps no more than the address space itself, however many
// records the text holds.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "hex/object_image.h"

namespace kasm51::hex {

// Bytes at consecutive addresses, from `address` on.
struct HexSegment {
  uint16_t address = 0;
  std::vector<uint8_t> bytes;
};

// Parses Intel HEX text: records ':' count address type data checksum,
// one a line (LF or CR LF; blank lines allowed). The data (00) records
// fill the address space; the end-of-file record (01) ends the text; the
// start records (03, 05) are read and ignored; extended address records
// (02, 04) are allowed only with a base of 0, as 16-bit addresses need. A
// record may not run past FFFFh. Records may overlap where they give the
// same bytes; a second, different byte for an address is refused, with
// the lines of both records. Returns true and fills `segments` with the
// runs of addresses given, in address order, or returns false and fills
// `error` (the offset of the offending record's character).
bool parse_intel_hex(std::string_view text, std::vector<HexSegment>& segments, ObjectError& error);

}  // namespace kasm51::hex
