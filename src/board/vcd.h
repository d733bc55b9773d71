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

// What hears the pins over time (the board's link tells it): the pins'
// levels from a cycle on, and each serial byte sent and received at its
// cycle; cycles never go back. A VCD trace and the page's pin history
// (pin_history.h) hear the same calls.
class PinSink {
 public:
  virtual ~PinSink() = default;
  virtual void pins(uint64_t cycle, const Ports& levels) = 0;
  virtual void serial_sent(uint64_t cycle, uint8_t byte) = 0;
  virtual void serial_received(uint64_t cycle, uint8_t byte) = 0;
};

class VcdTrace : public PinSink {
 public:
  explicit VcdTrace(double clock_hz = 12e6);
  // The pins' levels from `cycle` on (cycles never go back).
  void pins(uint64_t cycle, const Ports& levels) override;
  void serial_sent(uint64_t cycle, uint8_t byte) override { byte_at(cycle, 't', byte); }
  void serial_received(uint64_t cycle, uint8_t byte) override { byte_at(cycle, 'r', byte); }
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
