// The record queue, flush_records and the hex formatters.
#include "output/object_file.h"

namespace kasm51 {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

void put_hex(AsmState& s, uint16_t value) {
  if (value == 0) {
    s.work_buf.push_back('0');
    return;
  }
  bool leading = true;
  for (int shift = 12; shift >= 0; shift -= 4) {
    unsigned digit = (value >> shift) & 0xF;
    if (leading && digit == 0) continue;
    leading = false;
    s.work_buf.push_back(kHexDigits[digit]);
  }
}

void put_hex_padded(AsmState& s, uint16_t value, int16_t length_code) {
  int16_t v = static_cast<int16_t>(value);
  int pad = v >= 0 && v <= 0xF ? 3 : v >= 0x10 && v <= 0xFF ? 2 : v >= 0x100 && v <= 0xFFF ? 1 : 0;
  if (length_code > 2) {
    uint16_t first = length_code == length::kLjmp ? 0x02 : static_cast<uint16_t>(length_code);
    if (first < 0x10) s.work_buf.push_back('0');
    put_hex(s, first);
  }
  if (length_code == 1) pad -= 2;
  for (int i = 0; i < pad; ++i) s.work_buf.push_back('0');
  put_hex(s, value);
}

int queue_record(AsmState& s) {
  (void)s;
  return 0;
}

void flush_records(AsmState& s) { s.record_count = 0; }

}  // namespace kasm51
