// Writing a program image as Intel HEX (data records and the end-of-file
// record, LF line ends) or as a raw binary image.
#pragma once

#include <string>

#include "hex/object_image.h"

namespace kasm51::hex {

// The image as Intel HEX text: data records (type 00) of 16 bytes each,
// the first at the start address, the last one shorter; then the
// end-of-file record ":00000001FF". Addresses are 16 bits: an image that
// runs past FFFFh goes on at 0000h, as the 8051's program counter does,
// and no record crosses that point. Every line ends with LF.
std::string intel_hex(const ObjectImage& image);

// The image's bytes as they are, the first one belonging to the start
// address.
std::string binary_image(const ObjectImage& image);

}  // namespace kasm51::hex
