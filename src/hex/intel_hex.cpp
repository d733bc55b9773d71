// Intel HEX records and the raw image.
#include "hex/intel_hex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "hex/record_text.h"

namespace kasm51::hex {

namespace {

// Appends one record: ':', count, address, type, data, checksum, LF. The
// checksum makes the sum of all the record's bytes 0 modulo 256.
void append_record(std::string& out, uint16_t address, uint8_t type, const uint8_t* data,
                   std::size_t count) {
  const uint8_t head[] = {static_cast<uint8_t>(count), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address & 0xFF), type};
  out.push_back(':');
  uint8_t sum = append_summed(out, head, sizeof head);
  sum = static_cast<uint8_t>(sum + append_summed(out, data, count));
  append_byte(out, static_cast<uint8_t>(-sum));
  out.push_back('\n');
}

}  // namespace

std::string intel_hex(const ObjectImage& image) {
  std::string out;
  uint16_t address = image.start;
  for (std::size_t done = 0; done < image.bytes.size();) {
    std::size_t to_wrap = 0x10000 - address;
    std::size_t count = std::min({kRecordBytes, image.bytes.size() - done, to_wrap});
    append_record(out, address, 0x00, image.bytes.data() + done, count);
    done += count;
    address = static_cast<uint16_t>(address + count);
  }
  append_record(out, 0, 0x01, nullptr, 0);
  return out;
}

std::string binary_image(const ObjectImage& image) {
  return std::string(image.bytes.begin(), image.bytes.end());
}

}  // namespace kasm51::hex
