// Test helper of the converters: an object image of consecutive bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>

#include "hex/object_image.h"

namespace kasm51::hex {

// `count` bytes from `start`, counting up from `first`.
inline ObjectImage image_of(uint16_t start, std::size_t count, uint8_t first = 0) {
  ObjectImage image;
  image.start = start;
  image.end = static_cast<uint16_t>(start + count);
  image.bytes.resize(count);
  std::iota(image.bytes.begin(), image.bytes.end(), first);
  return image;
}

}  // namespace kasm51::hex
