#include "board/leds.h"

namespace kasm51::board {

namespace {
uint32_t lit_of(const std::vector<Pin>& pins, bool active_high, const Ports& latch) {
  uint32_t lit = 0;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    if (level(latch, pins[i]) == active_high) lit |= 1u << i;
  }
  return lit;
}
}  // namespace

Leds::Leds(std::string name, std::vector<Pin> pins, bool active_high)
    : Part(std::move(name)), pins_(std::move(pins)), active_high_(active_high),
      lit_(lit_of(pins_, active_high_, kReleased)) {}

void Leds::on_latch(const Ports& latch, uint64_t, std::vector<Note>&) {
  lit_ = lit_of(pins_, active_high_, latch);
}

}  // namespace kasm51::board
