// S-records.
#include "hex/srec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "hex/record_text.h"

namespace kasm51::hex {

namespace {

// Appends one record: 'S', its type digit, the count of the bytes that
// follow (address, data, checksum), the 16-bit address, the data and the
// checksum, the ones' complement of the low byte of the sum of the count,
// address and data bytes; then LF.
void append_record(std::string& out, char type, uint16_t address, const uint8_t* data,
                   std::size_t count) {
  const uint8_t head[] = {static_cast<uint8_t>(count + 3), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address & 0xFF)};
  out.push_back('S');
  out.push_back(type);
  uint8_t sum = append_summed(out, head, sizeof head);
  sum = static_cast<uint8_t>(sum + append_summed(out, data, count));
  append_byte(out, static_cast<uint8_t>(~sum));
  out.push_back('\n');
}

}  // namespace

std::string motorola_srec(const ObjectImage& image, std::string_view header) {
  std::string out;
  header = header.substr(0, std::min(header.size(), kMaxSrecHeader));
  append_record(out, '0', 0, reinterpret_cast<const uint8_t*>(header.data()), header.size());
  uint16_t address = image.start;
  for (std::size_t done = 0; done < image.bytes.size();) {
    std::size_t to_wrap = 0x10000 - address;
    std::size_t count = std::min({kRecordBytes, image.bytes.size() - done, to_wrap});
    append_record(out, '1', address, image.bytes.data() + done, count);
    done += count;
    address = static_cast<uint16_t>(address + count);
  }
  append_record(out, '9', 0, nullptr, 0);
  return out;
}

}  // namespace kasm51::hex
