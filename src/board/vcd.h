// The pins over time as a VCD file, the text that waveform viewers
// (GTKWave) read: each port as an 8-bit signal and each pin as one bit,
// and the serial line as two byte signals, the byte sent (TXD) and the
// byte received (RXD), changing at each byte. Time is in nanoseconds of
// the machine's clock. Owns the text it builds; reads nothing.
#pragma once

#include <cstdint>
#include <string>

#include "board/pins.h"

namespace kasm51::board {

class VcdTrace {
 public:
  explicit VcdTrace(double clock_hz = 12e6);
  // The pins' levels from `cycle` on (cycles never go back).
  void pins(uint64_t cycle, const Ports& levels);
  void serial_sent(uint64_t cycle, uint8_t byte) { byte_at(cycle, 't', byte); }
  void serial_received(uint64_t cycle, uint8_t byte) { byte_at(cycle, 'r', byte); }
  // The whole file so far.
  const std::string& text() const { return text_; }

 private:
  void time(uint64_t cycle);
  void byte_at(uint64_t cycle, char id, uint8_t byte);

  double ns_per_cycle_;
  std::string text_;
  Ports last_{};
  bool any_ = false;
  uint64_t at_ = 0;  // the time last written, in ns
  bool timed_ = false;
};

}  // namespace kasm51::board
