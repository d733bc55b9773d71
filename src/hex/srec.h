// Writing a program image as Motorola S-records: an S0 header record, S1
// data records of 16 bytes with 16-bit addresses, and the S9 end record.
#pragma once

#include <string>
#include <string_view>

#include "hex/object_image.h"

namespace kasm51::hex {

// The most bytes of header text the S0 record carries; the longest line is
// then 74 characters, within the 78 that old loaders read.
inline constexpr std::size_t kMaxSrecHeader = 32;

// The image as S-record text: the S0 record with `header` (cut to
// kMaxSrecHeader bytes) at address 0000h; S1 records of 16 bytes each, the
// first at the start address, the last one shorter; then the S9 record
// with the start address 0000h, where the 8051 starts after reset. An
// image that runs past FFFFh goes on at 0000h, and no record crosses that
// point. Every line ends with LF.
std::string motorola_srec(const ObjectImage& image, std::string_view header);

}  // namespace kasm51::hex
