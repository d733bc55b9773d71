// What every part on the board is to the board: it watches the port
// latches the program writes (each change with its machine cycle), pulls
// pins low where it drives them, and may change its drive by itself as
// time passes (a bouncing contact). A part's state is its own; the board
// (board.h) calls it in the order of the cycles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/pins.h"

namespace kasm51::board {

// The machine cycles (12 oscillator periods each) in `seconds` at a
// clock of `clock_hz`, rounded up, at least 1 for any time above 0.
inline uint64_t cycles_in(double seconds, double clock_hz) {
  const double cycles = seconds * clock_hz / 12.0;
  if (cycles <= 0) return 0;
  const auto whole = static_cast<uint64_t>(cycles);
  return static_cast<double>(whole) < cycles - 1e-9 ? whole + 1 : (whole == 0 ? 1 : whole);
}

// Something a part saw that a student should hear of, at its cycle.
struct Note {
  uint64_t cycle = 0;
  std::string part;  // the part's name
  std::string text;
};

class Part {
 public:
  explicit Part(std::string name) : name_(std::move(name)) {}
  virtual ~Part() = default;
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  const std::string& name() const { return name_; }
  // The latches are now `latch`, from `cycle` on (one port changed).
  virtual void on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>& notes) = 0;
  // Pulls low, in `drive`, the pins this part holds low at `cycle`.
  virtual void pull(Ports& drive, uint64_t cycle) const { (void)drive, (void)cycle; }
  // The first cycle after `cycle` at which the part's drive changes by
  // itself (kNever: only a latch or a stimulus changes it).
  virtual uint64_t next_change(uint64_t cycle) const { (void)cycle; return kNever; }

 private:
  std::string name_;
};

}  // namespace kasm51::board
