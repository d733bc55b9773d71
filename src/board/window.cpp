#include "board/window.h"

namespace kasm51::board {

void Window::record(uint64_t cycle, uint64_t state_now) {
  if (cycle == 0 && changes_.empty()) {
    start_ = state_now;  // the state at reset: no change, no edge
    return;
  }
  if (state_now == state()) return;
  if (!changes_.empty() && changes_.back().cycle == cycle) {
    changes_.back().state = state_now;
  } else {
    changes_.push_back({cycle, state_now});
  }
  // Keep the changes that still bear on a window ending now, and the one
  // before the window's start, which gives the state at its start.
  const uint64_t from = cycle > length_ ? cycle - length_ : 0;
  while (changes_.size() > 1 && changes_[1].cycle <= from) {
    start_ = changes_.front().state;
    changes_.pop_front();
  }
}

std::array<double, 64> Window::shares(uint64_t now) const {
  std::array<double, 64> on{};
  const uint64_t from = now > length_ ? now - length_ : 0;
  if (now == from) {
    // No time has passed: the state as it is.
    const uint64_t s = state();
    for (int bit = 0; bit < 64; ++bit) on[static_cast<std::size_t>(bit)] = (s >> bit) & 1;
    return on;
  }
  std::array<uint64_t, 64> cycles{};
  uint64_t s = start_;
  uint64_t at = from;
  auto add = [&](uint64_t until) {
    if (until <= at) return;
    for (uint64_t rest = s; rest != 0; rest &= rest - 1) {
      cycles[static_cast<std::size_t>(__builtin_ctzll(rest))] += until - at;
    }
    at = until;
  };
  for (const Change& c : changes_) {
    if (c.cycle > now) break;
    add(c.cycle);
    s = c.state;
  }
  add(now);
  const double span = static_cast<double>(now - from);
  for (std::size_t bit = 0; bit < 64; ++bit) on[bit] = static_cast<double>(cycles[bit]) / span;
  return on;
}

Window::Edges Window::rising(int bit, uint64_t now) const {
  Edges edges;
  const uint64_t from = now > length_ ? now - length_ : 0;
  uint64_t s = start_;
  for (const Change& c : changes_) {
    if (c.cycle > now) break;
    if (c.cycle >= from && !((s >> bit) & 1) && ((c.state >> bit) & 1)) {
      if (edges.count == 0) edges.first = c.cycle;
      edges.last = c.cycle;
      ++edges.count;
    }
    s = c.state;
  }
  return edges;
}

}  // namespace kasm51::board
