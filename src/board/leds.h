// A row of LEDs on output pins, each lit when its pin is at the part's
// active level (low unless wired active high). Reads the latches only.
#pragma once

#include "board/part.h"

namespace kasm51::board {

class Leds : public Part {
 public:
  Leds(std::string name, std::vector<Pin> pins, bool active_high);
  void on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>& notes) override;
  // The lit LEDs as bits, bit 0 for the first pin.
  uint32_t lit() const { return lit_; }
  const std::vector<Pin>& pins() const { return pins_; }

 private:
  std::vector<Pin> pins_;
  bool active_high_;
  uint32_t lit_ = 0;
};

}  // namespace kasm51::board
