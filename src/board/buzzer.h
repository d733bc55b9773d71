// A buzzer on one pin: its pitch is the frequency at which the program
// toggles the pin, counted from the rising edges within the last window.
// Reads the latches only.
#pragma once

#include "board/part.h"
#include "board/window.h"

namespace kasm51::board {

class Buzzer : public Part {
 public:
  Buzzer(std::string name, Pin pin, uint64_t window, double clock_hz);
  void on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>& notes) override;
  Pin pin() const { return pin_; }
  // The pitch in hertz, rounded (0: silent, fewer than two edges).
  int pitch(uint64_t now) const;

 private:
  Pin pin_;
  Window window_;
  double clock_hz_;
};

}  // namespace kasm51::board
