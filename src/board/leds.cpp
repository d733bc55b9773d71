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

Leds::Leds(std::string name, std::vector<Pin> pins, bool active_high, uint64_t persistence)
    : Part(std::move(name)), pins_(std::move(pins)), active_high_(active_high),
      lit_(lit_of(pins_, active_high_, kReleased)), window_(persistence) {
  window_.record(0, lit_);
}

void Leds::on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>&) {
  const uint32_t lit = lit_of(pins_, active_high_, latch);
  if (lit != lit_) window_.record(cycle, lit);
  lit_ = lit;
}

}  // namespace kasm51::board
