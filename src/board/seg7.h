// Multiplexed 7-segment digits: one port (or eight pins) for the
// segments a-g and the decimal point, one pin per digit to select it,
// common anode or cathode as the active levels say. A segment of a digit
// is lit while its digit is selected and the segment driven; what the
// eye sees is each segment lit for at least a set share of the last
// persistence window, so a slow scan flickers and a digit left selected
// while the segments change shows ghosts. Reads the latches only.
#pragma once

#include "board/part.h"
#include "board/window.h"

namespace kasm51::board {

struct Seg7Options {
  std::vector<Pin> segments;  // a, b, ... g, dp (7 or 8 pins)
  std::vector<Pin> digits;    // 1 to 8, the leftmost first
  bool segment_active_high = false;
  bool digit_active_high = false;
  uint64_t persistence = 20000;  // machine cycles the eye averages over
  double share = 0.05;           // the share of the window that lights a segment
};

class Seg7 : public Part {
 public:
  Seg7(std::string name, Seg7Options options);
  void on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>& notes) override;

  const Seg7Options& options() const { return options_; }
  std::size_t digits() const { return options_.digits.size(); }
  // The segments (bit 0 = a ... bit 7 = dp) the eye sees lit on digit
  // `d` (0 the leftmost) in the window ending at `now`.
  uint8_t seen(std::size_t d, uint64_t now) const;
  // The share of the window each segment of each digit was lit, digit
  // by digit (index digit * 8 + segment).
  std::array<double, 64> shares(uint64_t now) const { return window_.shares(now); }
  // What the eye sees as text: a digit as its character (0-9, A-F and
  // the other common patterns, "?" for any other, a space when dark),
  // its decimal point as "." after it: "12.34".
  std::string text(uint64_t now) const;

 private:
  Seg7Options options_;
  Window window_;
};

// The character a segment pattern (bit 0 = a ... bit 6 = g) shows.
char seg7_char(uint8_t segments);

}  // namespace kasm51::board
