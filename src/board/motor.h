// A DC motor behind a driver on a pin pair: forward and reverse inputs,
// active high as on the usual bridge drivers (both at one level: the
// motor stands). Its speed is the average drive over the last window, so
// a PWM on one pin sets it in per cent of full speed by the duty cycle,
// negative for reverse. Reads the latches only.
#pragma once

#include "board/part.h"
#include "board/window.h"

namespace kasm51::board {

class Motor : public Part {
 public:
  // `window`: the machine cycles the motor's inertia averages over.
  Motor(std::string name, Pin forward, Pin reverse, bool active_high, uint64_t window);
  void on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>& notes) override;
  Pin forward() const { return forward_; }
  Pin reverse() const { return reverse_; }
  // Per cent of full speed, -100 to 100 (reverse negative), rounded.
  int speed(uint64_t now) const;

 private:
  Pin forward_, reverse_;
  bool active_high_;
  Window window_;
};

}  // namespace kasm51::board
