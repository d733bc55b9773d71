#include "board/pin_history.h"

#include <algorithm>

namespace kasm51::board {

PinHistory::PinHistory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void PinHistory::clear() {
  ring_.clear();
  head_ = size_ = 0;
  dropped_ = 0;
  base_ = last_ = kReleased;
  any_ = false;
}

void PinHistory::push(const PinChange& change) {
  if (ring_.size() < capacity_) {
    ring_.push_back(change);
    ++size_;
    return;
  }
  // Full: the oldest goes, and its levels hold until the oldest kept.
  base_ = ring_[head_].levels;
  ring_[head_] = change;
  head_ = (head_ + 1) % ring_.size();
  ++dropped_;
}

void PinHistory::pins(uint64_t cycle, const Ports& levels) {
  if (any_ && levels == last_) return;
  any_ = true;
  last_ = levels;
  push({cycle, levels, PinChange::Kind::kPins, 0});
}

void PinHistory::byte_at(uint64_t cycle, PinChange::Kind kind, uint8_t byte) {
  // A byte before any pins starts from the pins released, as a VcdTrace does.
  if (!any_) pins(cycle, kReleased);
  push({cycle, last_, kind, byte});
}

std::size_t PinHistory::first_at(uint64_t cycle) const {
  std::size_t low = 0, high = size_;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (at(mid).cycle < cycle)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

namespace {
uint32_t packed(const Ports& p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

bool PinHistory::chosen(std::size_t i, const PinChoice& choice) const {
  const PinChange& c = at(i);
  switch (c.kind) {
    case PinChange::Kind::kPins: return ((packed(c.levels) ^ packed(before(i))) & choice.pins) != 0;
    case PinChange::Kind::kSent: return choice.sent;
    case PinChange::Kind::kReceived: return choice.received;
  }
  return false;
}

PinWindow PinHistory::window(uint64_t from, uint64_t to, const PinChoice& choice, std::size_t most) const {
  PinWindow w;
  if (size_ == 0) return w;
  w.begins = at(0).cycle;
  std::size_t i = first_at(from);
  w.start = before(i);
  if (to <= from) return w;
  most = std::max<std::size_t>(most, 1);
  // The cycles of one column, rounded up: at most `most` columns.
  const uint64_t span = to - from;
  const uint64_t column = span / most + (span % most != 0);
  bool open = false;  // a row of the column under way
  uint64_t open_column = 0;
  uint64_t seen_column = UINT64_MAX;
  std::size_t seen = 0;  // the changes of pins looked at in that column
  for (; i < size_ && at(i).cycle < to; ++i) {
    const PinChange& c = at(i);
    if (c.kind != PinChange::Kind::kPins) {
      if (chosen(i, choice) && w.bytes.size() < most)
        w.bytes.push_back({c.cycle, c.kind == PinChange::Kind::kSent, c.byte});
      continue;
    }
    const uint32_t changed = (packed(c.levels) ^ packed(before(i))) & choice.pins;
    const uint64_t col = (c.cycle - from) / column;
    if (col != seen_column) {
      seen_column = col;
      seen = 0;
    }
    if (open && col == open_column) {
      // The row's levels follow the column's changes, of unchosen pins too.
      PinRow& row = w.rows.back();
      row.levels = c.levels;
      if (changed != 0) {
        row.last = c.cycle;
        row.changed |= changed;
        ++row.count;
      }
    } else if (changed != 0) {
      w.rows.push_back({c.cycle, c.cycle, c.levels, changed, 1});
      open = true;
      open_column = col;
    }
    if (++seen < kScannedInColumn) continue;
    // A column this dense is summed up: the rest of its changes counted,
    // not looked at one by one, and the pins at its end compared with
    // those now (a pin that changes there an even number of times alone
    // goes unmarked, and the serial bytes there unlisted).
    const uint64_t column_end = col + 1 > span / column ? span : (col + 1) * column;  // no overflow
    const std::size_t end = first_at(from + column_end);
    if (end <= i + 1) continue;
    const PinChange& last = at(end - 1);
    const uint32_t more = (packed(last.levels) ^ packed(c.levels)) & choice.pins;
    const auto rest = static_cast<uint32_t>(std::min<std::size_t>(end - i - 1, UINT32_MAX / 2));
    if (open && col == open_column) {
      PinRow& row = w.rows.back();
      row.levels = last.levels;
      row.last = last.cycle;
      row.changed |= more;
      row.count += rest;
    } else if (more != 0) {
      w.rows.push_back({at(i + 1).cycle, last.cycle, last.levels, more, rest});
      open = true;
      open_column = col;
    }
    i = end - 1;
  }
  return w;
}

std::optional<uint64_t> PinHistory::next_change(uint64_t cycle, const PinChoice& choice, bool forward) const {
  if (forward) {
    for (std::size_t i = first_at(cycle == UINT64_MAX ? cycle : cycle + 1); i < size_; ++i)
      if (chosen(i, choice)) return at(i).cycle;
    return std::nullopt;
  }
  for (std::size_t i = first_at(cycle); i-- > 0;)
    if (chosen(i, choice)) return at(i).cycle;
  return std::nullopt;
}

std::string PinHistory::vcd(double clock_hz) const {
  VcdTrace trace(clock_hz);
  // Cut by the bound: the file starts at the oldest change kept, with the
  // levels the pins had then.
  if (dropped_ != 0 && size_ != 0) trace.pins(at(0).cycle, base_);
  for (std::size_t i = 0; i < size_; ++i) {
    const PinChange& c = at(i);
    switch (c.kind) {
      case PinChange::Kind::kPins: trace.pins(c.cycle, c.levels); break;
      case PinChange::Kind::kSent: trace.serial_sent(c.cycle, c.byte); break;
      case PinChange::Kind::kReceived: trace.serial_received(c.cycle, c.byte); break;
    }
  }
  return trace.text();
}

}  // namespace kasm51::board
