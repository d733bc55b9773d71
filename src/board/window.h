// The recent past of up to 64 on/off signals, for the parts that show
// what the eye (or a motor's inertia) averages: how long each signal was
// on within the last window of machine cycles, and its rising edges.
// Owns its history; a part records each change of its signals.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

namespace kasm51::board {

class Window {
 public:
  explicit Window(uint64_t cycles) : length_(cycles == 0 ? 1 : cycles) {}

  uint64_t length() const { return length_; }
  // The signals are `state` from `cycle` on (cycles never go back).
  void record(uint64_t cycle, uint64_t state);
  uint64_t state() const { return changes_.empty() ? start_ : changes_.back().state; }
  // The share (0 to 1) of the window ending at `now` during which each
  // signal was on; at the start of a run, of the time since cycle 0.
  std::array<double, 64> shares(uint64_t now) const;
  // The rising edges of signal `bit` within the window ending at `now`:
  // how many, the first and the last.
  struct Edges {
    uint64_t count = 0, first = 0, last = 0;
  };
  Edges rising(int bit, uint64_t now) const;

 private:
  struct Change {
    uint64_t cycle;
    uint64_t state;
  };
  uint64_t length_;
  uint64_t start_ = 0;  // the state before the oldest change kept
  std::deque<Change> changes_;
};

}  // namespace kasm51::board
