// The pins over time, kept for the page's logic analyzer: each change of
// the ports' levels and each serial byte sent or received, with its
// machine cycle, in a ring of at most `capacity` changes (the oldest go
// first). From it, the changes in a window of cycles as data for drawing,
// the change of a chosen pin nearest a cycle, and the VCD text: byte for
// byte what a VcdTrace hearing the same calls writes. Owns its ring;
// reads nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/pins.h"
#include "board/vcd.h"

namespace kasm51::board {

// One change as heard: the pins' levels from `cycle` on, or a serial byte.
struct PinChange {
  enum class Kind : uint8_t { kPins, kSent, kReceived };
  uint64_t cycle = 0;
  Ports levels{};  // the pins from this cycle on (a byte's change: as they were)
  Kind kind = Kind::kPins;
  uint8_t byte = 0;  // kSent, kReceived
};

// The signals a window or a search looks at: bit 8 * port + bit for pin
// P<port>.<bit>, and the serial line's bytes.
struct PinChoice {
  uint32_t pins = 0xFFFFFFFF;
  bool sent = true;
  bool received = true;
};

// A stretch of pin changes in a window: one change, or (where more fall
// in one column of the window) all of that column's changes merged.
struct PinRow {
  uint64_t cycle = 0;  // the first change's
  uint64_t last = 0;   // the last change's (== cycle for one change)
  Ports levels{};      // the pins after the last change
  uint32_t changed = 0;  // the chosen pins that changed in the row (bits as PinChoice::pins)
  uint32_t count = 0;    // the changes of chosen pins merged in the row (summed up: all its changes)
};

struct PinByte {
  uint64_t cycle = 0;
  bool sent = true;  // else received
  uint8_t byte = 0;
};

// What a window of cycles [from, to) holds for drawing.
struct PinWindow {
  // The pins are known from the oldest change kept on (none: nothing
  // kept); before it the window shows nothing.
  std::optional<uint64_t> begins;
  Ports start{};  // the pins' levels just before `from` (or, before `begins`, just before it)
  std::vector<PinRow> rows;    // in the order of their cycles
  std::vector<PinByte> bytes;  // the chosen serial bytes, in order, at most `most` of them
};

class PinHistory : public PinSink {
 public:
  // 16 bytes a change: the default keeps the newest 1 Mi changes in 16 MiB.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;
  explicit PinHistory(std::size_t capacity = kDefaultCapacity);

  // As VcdTrace hears them: pins equal to the last heard are no change.
  void pins(uint64_t cycle, const Ports& levels) override;
  void serial_sent(uint64_t cycle, uint8_t byte) override { byte_at(cycle, PinChange::Kind::kSent, byte); }
  void serial_received(uint64_t cycle, uint8_t byte) override { byte_at(cycle, PinChange::Kind::kReceived, byte); }

  // Everything forgotten (a new run from reset).
  void clear();

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // How many of the oldest changes were dropped for the newer ones.
  uint64_t dropped() const { return dropped_; }
  // The i-th change kept, the oldest first (i < size()).
  const PinChange& at(std::size_t i) const { return ring_[(head_ + i) % ring_.size()]; }

  // The changes of the chosen signals in [from, to) (from < to), for a
  // drawing `most` columns wide (at least 1): the changes of pins that
  // fall in one column are merged into one row. A column of more than
  // kScannedInColumn changes is summed up without looking at each (see
  // window()), so that a window costs at most about `most` times that,
  // however many changes it spans.
  static constexpr std::size_t kScannedInColumn = 64;
  PinWindow window(uint64_t from, uint64_t to, const PinChoice& choice, std::size_t most) const;
  // The cycle of the first change of a chosen signal after `cycle`
  // (forward) or the last one before it; none when there is none kept.
  std::optional<uint64_t> next_change(uint64_t cycle, const PinChoice& choice, bool forward) const;

  // The VCD file of the changes kept, as a VcdTrace at `clock_hz` writes
  // it. When the oldest were dropped, the file starts at the oldest change
  // kept, with the levels the pins had there.
  std::string vcd(double clock_hz) const;

 private:
  void byte_at(uint64_t cycle, PinChange::Kind kind, uint8_t byte);
  void push(const PinChange& change);
  // The first change kept at or after `cycle`.
  std::size_t first_at(uint64_t cycle) const;
  // The levels before the i-th change kept (the dropped ones' last, or
  // none before the first ever heard).
  const Ports& before(std::size_t i) const { return i == 0 ? base_ : at(i - 1).levels; }
  // Whether the i-th change is one of a chosen signal.
  bool chosen(std::size_t i, const PinChoice& choice) const;

  std::size_t capacity_;
  std::vector<PinChange> ring_;
  std::size_t head_ = 0;  // the oldest change's place in the ring
  std::size_t size_ = 0;
  uint64_t dropped_ = 0;
  Ports base_ = kReleased;  // the pins after the last change dropped
  Ports last_ = kReleased;  // the pins as last heard
  bool any_ = false;        // pins heard since the start or the last clear
};

}  // namespace kasm51::board
