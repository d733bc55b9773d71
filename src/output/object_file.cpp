// The record queue, flush_records and the hex formatters.
#include "output/object_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <ostream>
#include <string_view>

#include "base/run_observer.h"
#include "output/hex_field.h"
#include "output/listing.h"

namespace kasm51 {

namespace {

// A run of "00" pairs, written in slices to fill gaps of the image.
constexpr std::string_view kZeroBytes =
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000";

// How many bytes a record of this length puts in the image: 1 for a DB
// item, 2 for a DW item, the length itself for an instruction.
uint16_t record_bytes(int16_t length) {
  return static_cast<uint16_t>(length >= 0 ? length : -length - 1);
}

// Where a flush puts the object digits: the batch's digits wait in an
// array, at most six for each record; the zero bytes of a gap, which can be
// many, go to the file directly, after the digits before them.
class ObjectOut {
 public:
  explicit ObjectOut(std::ostream* file) : file_(file) {}
  ~ObjectOut() { write_digits(); }

  // Room for the digits of one record.
  char* at() { return end_; }
  void advance_to(char* end) { end_ = end; }

  void zero_bytes(uint32_t count) {
    write_digits();
    for (uint32_t left = 2 * count; left != 0;) {
      uint32_t slice = std::min<uint32_t>(left, kZeroBytes.size());
      write(kZeroBytes.data(), slice);
      left -= slice;
    }
  }

 private:
  void write_digits() {
    write(digits_, static_cast<std::size_t>(end_ - digits_));
    end_ = digits_;
  }
  void write(const char* text, std::size_t size) {
    if (file_ && size != 0) file_->write(text, static_cast<std::streamsize>(size));
  }

  std::ostream* file_;  // null when no object file is written
  char digits_[6 * kRecordCapacity];
  char* end_ = digits_;
};

// Puts the object digits of current_record and moves object_address past
// them. A position record fills the gap up to its address with zero bytes,
// counted modulo 65536 so that every later byte stays at its address; one
// at address 0 writes nothing.
void object_bytes(AsmState& s, ObjectOut& out) {
  const CurrentRecord& r = s.current_record;
  if (r.length == length::kComment) return;
  if (r.length == length::kPosition) {
    if (r.address == 0) return;
    out.zero_bytes(static_cast<uint16_t>(r.address - s.cursor.object_address));
    s.cursor.object_address = r.address;
    return;
  }
  uint16_t n = record_bytes(r.length);
  // A one-byte statement is its low byte, whatever the high byte holds.
  uint16_t code = n == 1 ? (r.code & 0xFF) : r.code;
  char field[8];
  const char* field_end = put_hex_field(field, code, static_cast<int16_t>(n));
  uint16_t bytes = std::min<uint16_t>(n, 3);
  const auto digits = std::min<std::size_t>(2u * bytes, static_cast<std::size_t>(field_end - field));
  std::memcpy(out.at(), field, digits);
  out.advance_to(out.at() + digits);
  s.cursor.object_address = static_cast<uint16_t>(r.address + bytes);
}

}  // namespace

void put_hex(AsmState& s, uint16_t value) {
  char digits[4];
  s.work_buf.append(digits, put_hex_digits(digits, value, significant_digits(value)));
}

// The pad count of the field comes to exactly four digits for every value,
// except for length code 1: two digits, or more when the value needs them.
void put_hex_padded(AsmState& s, uint16_t value, int16_t length_code) {
  char field[8];
  s.work_buf.append(field, put_hex_field(field, value, length_code));
}

int queue_record(AsmState& s) {
  try {
    if (s.cursor.queued == kRecordCapacity) flush_records(s);
    LineRecord& r = s.record_buffer[s.cursor.queued];
    r.text.assign(s.raw_line);  // the slot's text keeps its storage
    r.code = s.code_word;
    r.length = s.length_code;
    r.address = s.cursor.location_counter;
    if (s.io.observer) s.io.observer->on_record(r, s.cursor.line_number);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  ++s.cursor.queued;
  return 0;
}

void flush_records(AsmState& s) {
  // The batch goes to each file in one write (but for the zero bytes of
  // gaps); its listing lines are written into room made for the longest
  // they can be, which the next batches use again.
  ObjectOut object(s.object_named ? s.object_file.get() : nullptr);
  std::size_t room = 0;
  for (uint16_t i = 0; i < s.cursor.queued; ++i) room += kListPrefixMax + s.record_buffer[i].text.size();
  if (s.listing_batch.size() < room) s.listing_batch.resize(room);
  char* const listing_start = s.listing_batch.data();
  char* listing_end = listing_start;
  for (uint16_t i = 0; i < s.cursor.queued; ++i) {
    LineRecord& r = s.record_buffer[i];
    s.current_record = CurrentRecord{r.code, r.length, r.address};
    object_bytes(s, object);
    char* const line_start = listing_end;
    listing_end = list_record(s, r.text, listing_end);
    if (s.io.observer)
      s.io.observer->on_listed(std::string_view(line_start, static_cast<std::size_t>(listing_end - line_start)));
    r.text.clear();
  }
  s.cursor.queued = 0;
  if (s.listing_file && listing_end != listing_start)
    s.listing_file->write(listing_start, listing_end - listing_start);
}

}  // namespace kasm51
