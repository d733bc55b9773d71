// The undo log: records framed by their length at both ends, so that the
// oldest can be dropped from the front and the newest taken from the back.
//
// A record's payload: the count of the machine's own fields' bytes that
// changed (one byte, its top bit set for a record of changes from
// outside), each as (offset, value before); the count of the changed
// bytes of memory (two bytes), each as (space, address low, address high
// for external RAM only, value before).
//
// The records chain: each starts from the state the one before left. What
// changed between them from outside (the stop a run's end sets, a PC
// written) is a record of its own, taken back together with the
// instruction before it.
#include "sim/undo_log.h"

#include <algorithm>
#include <cstring>

namespace kasm51::sim {

namespace {

// Every field of the machine's own that an instruction may change and the
// Change list does not hold, in one order for packing and unpacking.
template <typename M, typename F>
[[gnu::always_inline]] inline void each_field(M& m, F&& f) {
  f(m.pc), f(m.cycles), f(m.instructions), f(m.serial_sent), f(m.serial_in_next), f(m.serial_received);
  f(m.stop), f(m.stop_pc), f(m.stop_opcode);
  f(m.last.address), f(m.last.length), f(m.last.bytes), f(m.last.cycles), f(m.last.interrupt), f(m.last.vector);
  f(m.sbuf_in), f(m.in_service), f(m.irq_blocked), f(m.idle), f(m.pins_dirty), f(m.last_p1), f(m.last_p3);
  f(m.tx_left), f(m.rx_left), f(m.xram_write), f(m.xram_before), f(m.xram_written), f(m.ticking);
  f(m.attention), f(m.rx_rest), f(m.serial_lost), f(m.synced), f(m.next_event);
}

UndoLog::Fields pack(const Machine& m) {
  UndoLog::Fields out{};
  std::size_t at = 0;
  each_field(m, [&](const auto& field) {
    std::memcpy(out.data() + at, &field, sizeof field);
    at += sizeof field;
  });
  return out;
}

void unpack(const UndoLog::Fields& in, Machine& m) {
  std::size_t at = 0;
  each_field(m, [&](auto& field) {
    std::memcpy(&field, in.data() + at, sizeof field);
    at += sizeof field;
  });
}

std::size_t fields_used() {
  std::size_t n = 0;
  const Machine m;
  each_field(m, [&n](const auto& field) { n += sizeof field; });
  return n;
}

constexpr std::size_t kSmallestRing = std::size_t{1} << 16;

}  // namespace

UndoLog::Fields UndoLog::fields_of(const Machine& m) { return pack(m); }
void UndoLog::set_fields(const Fields& fields, Machine& m) { unpack(fields, m); }

UndoLog::UndoLog(std::size_t capacity) : capacity_(std::max(capacity, kSmallestRing)) {
  // The fields fit the record's offsets (one byte) and the array.
  static const bool fits = fields_used() <= kFields;
  if (!fits) capacity_ = 0;  // a machine grown past kFields: keep nothing rather than corrupt
}

void UndoLog::sync(const Machine& m, bool xram_written) {
  const Fields now = pack(m);
  if (records_ == 0) {
    now_ = now;
    iram_ = m.iram;
    sfr_ = m.sfr;
    xram_.assign(m.xram.begin(), m.xram.end());
    return;
  }
  // What changed since the last record that no record holds: writes from
  // outside, a run's stop, an instruction a run did not report (an idle
  // spell cut short, an undefined opcode).
  std::vector<Change> outside;
  for_each_difference(iram_.data(), m.iram.data(), iram_.size(), [&](std::size_t i) {
    outside.push_back(Change{Space::kIram, static_cast<uint16_t>(i), iram_[i], m.iram[i]});
  });
  for_each_difference(sfr_.data(), m.sfr.data(), sfr_.size(), [&](std::size_t i) {
    outside.push_back(Change{Space::kSfr, static_cast<uint16_t>(0x80 + i), sfr_[i], m.sfr[i]});
  });
  if (xram_.size() != m.xram.size()) xram_.resize(m.xram.size(), 0);
  if (xram_written && std::memcmp(xram_.data(), m.xram.data(), xram_.size()) != 0)
    for (std::size_t i = 0; i < xram_.size(); ++i)
      if (xram_[i] != m.xram[i])
        outside.push_back(Change{Space::kXram, static_cast<uint16_t>(i), xram_[i], m.xram[i]});
  if (now == now_ && outside.empty()) return;
  push(now, outside, true);
}

void UndoLog::clear() {
  head_ = tail_ = 0;
  records_ = instructions_ = 0;
  dropped_ = false;
}

void UndoLog::get(uint64_t at, uint8_t* bytes, std::size_t n) const {
  const std::size_t size = ring_.size(), from = static_cast<std::size_t>(at & (size - 1));
  const std::size_t first = std::min(n, size - from);
  std::memcpy(bytes, ring_.data() + from, first);
  std::memcpy(bytes + first, ring_.data(), n - first);
}

void UndoLog::put(const uint8_t* bytes, std::size_t n) {
  const std::size_t size = ring_.size(), from = static_cast<std::size_t>(tail_ & (size - 1));
  const std::size_t first = std::min(n, size - from);
  std::memcpy(ring_.data() + from, bytes, first);
  std::memcpy(ring_.data(), bytes + first, n - first);
  tail_ += n;
}

uint16_t UndoLog::length_at(uint64_t at) const {
  uint8_t b[2];
  get(at, b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void UndoLog::drop_oldest() {
  uint8_t first = 0;
  get(head_ + 2, &first, 1);
  if (!(first & kOutside)) --instructions_;
  head_ += length_at(head_) + 4u;
  --records_;
  dropped_ = true;
}

void UndoLog::grow(std::size_t need) {
  if (used() + need <= ring_.size()) return;
  std::size_t size = ring_.empty() ? kSmallestRing : ring_.size();
  while (size < capacity_ / 2 + 1 && used() + need > size && size * 2 <= capacity_) size *= 2;
  if (size != ring_.size()) {
    std::vector<uint8_t> bigger(size);
    // The records in runs that wrap in neither ring.
    for (uint64_t p = head_; p < tail_;) {
      const std::size_t from = static_cast<std::size_t>(p & (ring_.size() - 1)), to = static_cast<std::size_t>(p & (size - 1));
      const std::size_t n = std::min({static_cast<std::size_t>(tail_ - p), ring_.size() - from, size - to});
      std::memcpy(bigger.data() + to, ring_.data() + from, n);
      p += n;
    }
    ring_.swap(bigger);
  }
  while (records_ > 0 && used() + need > ring_.size()) drop_oldest();
}

void UndoLog::record(const Machine& m) {
  if (capacity_ == 0) return;
  push(pack(m), m.last.changes, false);
}

void UndoLog::push(const Fields& after, const std::vector<Change>& changes, bool outside) {
  // The longest record this can be: written in place, then cut to size.
  scratch_.resize(3 + 2 * kFields + 2 + 4 * changes.size() + 2);
  uint8_t* out = scratch_.data();
  std::size_t at = 3;  // the length, then the count of fields
  uint8_t fields = 0;
  for_each_difference(now_.data(), after.data(), kFields, [&](std::size_t i) {
    out[at++] = static_cast<uint8_t>(i);
    out[at++] = now_[i];
    ++fields;
  });
  out[2] = static_cast<uint8_t>(fields | (outside ? kOutside : 0));
  const std::size_t count = changes.size();
  out[at++] = static_cast<uint8_t>(count);
  out[at++] = static_cast<uint8_t>(count >> 8);
  for (const Change& c : changes) {
    out[at++] = static_cast<uint8_t>(c.space);
    out[at++] = static_cast<uint8_t>(c.address);
    if (c.space == Space::kXram) out[at++] = static_cast<uint8_t>(c.address >> 8);
    out[at++] = c.before;
    mirror(c.space, c.address, c.after);
  }
  const std::size_t payload = at - 2;
  out[0] = static_cast<uint8_t>(payload);
  out[1] = static_cast<uint8_t>(payload >> 8);
  out[at++] = out[0];
  out[at++] = out[1];
  grow(at);
  put(out, at);
  ++records_;
  if (!outside) ++instructions_;
  now_ = after;
}

void UndoLog::mirror(Space space, uint16_t address, uint8_t value) {
  switch (space) {
    case Space::kIram: iram_[address & 0xFF] = value; break;
    case Space::kSfr: sfr_[(address - 0x80u) & 0x7F] = value; break;
    case Space::kXram:
      if (address < xram_.size()) xram_[address] = value;
      break;
  }
}

void UndoLog::payload_before(uint64_t end, std::vector<uint8_t>& payload, uint64_t& start) const {
  const uint16_t length = length_at(end - 2);
  start = end - 4 - length;
  payload.resize(length);
  get(start + 2, payload.data(), length);
}

namespace {

// The memory changes of a payload, their values after read from `m`.
void read_changes(const std::vector<uint8_t>& payload, const Machine& m, std::vector<Change>& changes) {
  std::size_t at = 1 + 2 * std::size_t{payload[0] & 0x7Fu};
  const std::size_t count = static_cast<std::size_t>(payload[at] | payload[at + 1] << 8);
  at += 2;
  changes.clear();
  for (std::size_t i = 0; i < count; ++i) {
    Change c{static_cast<Space>(payload[at]), payload[at + 1], 0, 0};
    at += 2;
    if (c.space == Space::kXram) c.address = static_cast<uint16_t>(c.address | payload[at++] << 8);
    c.before = payload[at++];
    switch (c.space) {
      case Space::kIram: c.after = m.iram[c.address & 0xFF]; break;
      case Space::kSfr: c.after = m.sfr[(c.address - 0x80u) & 0x7F]; break;
      case Space::kXram: c.after = c.address < m.xram.size() ? m.xram[c.address] : 0; break;
    }
    changes.push_back(c);
  }
}

}  // namespace

bool UndoLog::newest(const Machine& m, std::vector<Change>& changes) const {
  if (instructions_ == 0) return false;
  std::vector<uint8_t> payload;
  uint64_t start = 0;
  payload_before(tail_, payload, start);
  if (payload[0] & kOutside) payload_before(start, payload, start);
  read_changes(payload, m, changes);
  return true;
}

void UndoLog::take_back(const std::vector<uint8_t>& payload, Machine& m) {
  Fields fields = pack(m);
  const std::size_t count = payload[0] & 0x7Fu;
  for (std::size_t i = 0; i < count; ++i) fields[payload[1 + 2 * i] % kFields] = payload[2 + 2 * i];
  unpack(fields, m);
  now_ = fields;
}

// Takes the newest record back, its memory and its fields.
void UndoLog::pop(Machine& m, std::vector<Change>& changes) {
  std::vector<uint8_t> payload;
  uint64_t start = 0;
  payload_before(tail_, payload, start);
  read_changes(payload, m, changes);
  for (const Change& c : changes) {
    switch (c.space) {
      case Space::kIram: m.iram[c.address & 0xFF] = c.before; break;
      case Space::kSfr: m.sfr[(c.address - 0x80u) & 0x7F] = c.before; break;
      case Space::kXram:
        if (c.address < m.xram.size()) m.xram[c.address] = c.before;
        break;
    }
    mirror(c.space, c.address, c.before);
  }
  const uint64_t sent_after = m.serial_sent;
  take_back(payload, m);
  const uint64_t sent = sent_after > m.serial_sent ? sent_after - m.serial_sent : 0;
  m.serial_out.resize(m.serial_out.size() - static_cast<std::size_t>(std::min<uint64_t>(sent, m.serial_out.size())));
  tail_ = start;
  --records_;
  if (!(payload[0] & kOutside)) --instructions_;
}

bool UndoLog::undo(Machine& m, std::vector<Change>* undone) {
  if (instructions_ == 0) return false;
  std::vector<Change> changes;
  uint8_t first = 0;
  get(tail_ - length_at(tail_ - 2) - 2, &first, 1);
  // What changed from outside since the instruction: taken back first.
  if (first & kOutside) pop(m, changes);
  pop(m, changes);
  // The last instruction's changes: those of the record now newest.
  if (!newest(m, m.last.changes)) m.last.changes.clear();
  if (undone) *undone = std::move(changes);
  return true;
}

}  // namespace kasm51::sim
