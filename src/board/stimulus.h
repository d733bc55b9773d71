// Stimulus over time, as data: "5ms:press=5" (a key of the keypad, or a
// button or switch by its pin, "press=P3.2"), "1s:release=5",
// "12000c:P3.2=0" (a pin pulled low from outside at a machine cycle; =1
// lets it go), and a stimulus file of such lines. Times are machine
// cycles ("c") or seconds ("s", "ms", "us") of the machine's clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/pins.h"

namespace kasm51::board {

struct Stimulus {
  enum class Kind : uint8_t { kPress, kRelease, kPin };
  std::string text;        // the item as written
  bool in_cycles = false;  // the time is `cycles`, else `seconds`
  uint64_t cycles = 0;
  double seconds = 0;
  Kind kind = Kind::kPress;
  std::string key;  // kPress, kRelease: a keypad key or a button's pin
  Pin pin;          // kPin
  bool high = true; // kPin: released (1) or pulled low (0)

  // The machine cycle it falls on at a clock of `clock_hz`.
  uint64_t cycle(double clock_hz) const;
};

// One item; on a fault false, and the reason in `error`.
bool parse_stimulus(std::string_view text, Stimulus& stimulus, std::string& error);
// A stimulus file: an item a line, blank lines and "#" comments skipped.
// On a fault false, and "FILE:LINE: reason" in `error`.
bool parse_stimulus_file(std::string_view text, std::string_view file, std::vector<Stimulus>& items,
                         std::string& error);

}  // namespace kasm51::board
