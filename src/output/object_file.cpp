// The record queue, flush_records and the hex formatters.
#include "output/object_file.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <string_view>

#include "base/run_observer.h"
#include "output/listing.h"

namespace kasm51 {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends the last `digits` hex digits of value, upper case.
void append_hex_digits(std::string& out, uint16_t value, int digits) {
  char text[4];
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = kHexDigits[value & 0xF];
    value = static_cast<uint16_t>(value >> 4);
  }
  out.append(text, static_cast<std::size_t>(digits));
}

// Digits of value without leading zeros; 1 for 0.
int significant_digits(uint16_t value) {
  return value >= 0x1000 ? 4 : value >= 0x100 ? 3 : value >= 0x10 ? 2 : 1;
}

// A run of "00" pairs, written in slices to fill gaps of the image.
constexpr std::string_view kZeroBytes =
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000";

// How many bytes a record of this length puts in the image: 1 for a DB
// item, 2 for a DW item, the length itself for an instruction.
uint16_t record_bytes(int16_t length) {
  return static_cast<uint16_t>(length >= 0 ? length : -length - 1);
}

// Appends `count` zero bytes to the object text.
void append_zero_bytes(std::string& out, uint32_t count) {
  for (uint32_t left = 2 * count; left != 0;) {
    uint32_t slice = std::min<uint32_t>(left, kZeroBytes.size());
    out.append(kZeroBytes.substr(0, slice));
    left -= slice;
  }
}

// Appends the object digits of current_record to `out` and moves
// object_address past them. A position record fills the gap up to its
// address with zero bytes, counted modulo 65536 so that every later byte
// stays at its address; one at address 0 writes nothing.
void object_bytes(AsmState& s, std::string& out) {
  const CurrentRecord& r = s.current_record;
  if (r.length == length::kComment) return;
  if (r.length == length::kPosition) {
    if (r.address == 0) return;
    append_zero_bytes(out, static_cast<uint16_t>(r.address - s.object_address));
    s.object_address = r.address;
    return;
  }
  uint16_t n = record_bytes(r.length);
  // A one-byte statement is its low byte, whatever the high byte holds.
  uint16_t code = n == 1 ? (r.code & 0xFF) : r.code;
  s.work_buf.clear();
  put_hex_padded(s, code, static_cast<int16_t>(n));
  uint16_t bytes = std::min<uint16_t>(n, 3);
  out.append(s.work_buf, 0, 2u * bytes);
  s.object_address = static_cast<uint16_t>(r.address + bytes);
}

}  // namespace

void put_hex(AsmState& s, uint16_t value) {
  append_hex_digits(s.work_buf, value, significant_digits(value));
}

// The pad count of the field comes to exactly four digits for every value,
// except for length code 1: two digits, or more when the value needs them.
void put_hex_padded(AsmState& s, uint16_t value, int16_t length_code) {
  if (length_code > 2) {
    uint16_t first = length_code == length::kLjmp ? 0x02 : static_cast<uint16_t>(length_code);
    append_hex_digits(s.work_buf, first, std::max(2, significant_digits(first)));
  }
  int digits = length_code == 1 ? std::max(2, significant_digits(value)) : 4;
  append_hex_digits(s.work_buf, value, digits);
}

int queue_record(AsmState& s) {
  try {
    if (s.record_count == kRecordCapacity) {
      // The flush lists every record through raw_line; the line being
      // queued is kept aside meanwhile, since a DB or DW list goes on
      // reading it.
      std::string line;
      line.swap(s.raw_line);
      flush_records(s);
      s.raw_line.swap(line);
    }
    LineRecord& r = s.record_buffer[s.record_count];
    r.text.assign(s.raw_line);  // the slot's text keeps its storage
    r.code = s.code_word;
    r.length = s.length_code;
    r.address = s.location_counter;
    if (s.io.observer) s.io.observer->on_record(r, s.line_number);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  ++s.record_count;
  return 0;
}

void flush_records(AsmState& s) {
  const bool write_object = s.object_named && s.object_file;
  std::string out;
  for (uint16_t i = 0; i < s.record_count; ++i) {
    LineRecord& r = s.record_buffer[i];
    s.current_record = CurrentRecord{r.code, r.length, r.address};
    object_bytes(s, out);
    s.raw_line.assign(r.text);
    r.text.clear();
    list_record(s);
  }
  s.record_count = 0;
  if (write_object && !out.empty())
    s.object_file->write(out.data(), static_cast<std::streamsize>(out.size()));
}

}  // namespace kasm51
