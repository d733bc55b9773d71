#include "board/motor.h"

#include <cmath>

namespace kasm51::board {

Motor::Motor(std::string name, Pin forward, Pin reverse, bool active_high, uint64_t window)
    : Part(std::move(name)), forward_(forward), reverse_(reverse), active_high_(active_high),
      window_(window) {
  std::vector<Note> none;
  on_latch(kReleased, 0, none);
}

void Motor::on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>&) {
  const bool fwd = level(latch, forward_) == active_high_;
  const bool rev = level(latch, reverse_) == active_high_;
  // Bit 0: turning forward, bit 1: turning back.
  window_.record(cycle, (fwd && !rev ? 1u : 0u) | (rev && !fwd ? 2u : 0u));
}

int Motor::speed(uint64_t now) const {
  const auto on = window_.shares(now);
  return static_cast<int>(std::lround((on[0] - on[1]) * 100.0));
}

}  // namespace kasm51::board
