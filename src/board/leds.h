// A row of LEDs on output pins, each lit when its pin is at the part's
// active level (low unless wired active high), and as bright to the eye as
// the share of the last persistence window it was lit (an LED driven by
// PWM looks dim, not flickering). Reads the latches only.
#pragma once

#include "board/part.h"
#include "board/window.h"

namespace kasm51::board {

class Leds : public Part {
 public:
  // `persistence`: the machine cycles the eye averages over.
  Leds(std::string name, std::vector<Pin> pins, bool active_high, uint64_t persistence = 20000);
  void on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>& notes) override;
  // The lit LEDs as bits, bit 0 for the first pin.
  uint32_t lit() const { return lit_; }
  // How bright each LED looks at cycle `now` (0 to 1): the share of the
  // last persistence window it was lit.
  std::array<double, 64> brightness(uint64_t now) const { return window_.shares(now); }
  const std::vector<Pin>& pins() const { return pins_; }

 private:
  std::vector<Pin> pins_;
  bool active_high_;
  uint32_t lit_ = 0;
  Window window_;
};

}  // namespace kasm51::board
