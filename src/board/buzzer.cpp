#include "board/buzzer.h"

#include <cmath>

namespace kasm51::board {

Buzzer::Buzzer(std::string name, Pin pin, uint64_t window, double clock_hz)
    : Part(std::move(name)), pin_(pin), window_(window), clock_hz_(clock_hz) {
  std::vector<Note> none;
  on_latch(kReleased, 0, none);
}

void Buzzer::on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>&) {
  window_.record(cycle, level(latch, pin_) ? 1 : 0);
}

int Buzzer::pitch(uint64_t now) const {
  const auto edges = window_.rising(0, now);
  if (edges.count < 2 || edges.last == edges.first) return 0;
  const double seconds = static_cast<double>(edges.last - edges.first) * 12.0 / clock_hz_;
  return static_cast<int>(std::lround(static_cast<double>(edges.count - 1) / seconds));
}

}  // namespace kasm51::board
