// The serial port: the transmitter's and the receiver's frames in the four
// modes, clocked by machine cycles, oscillator periods or the overflows of
// timer 1 (or the 8052's timer 2). Reads and writes SCON, SBUF (both
// buffers), the machine's serial line (serial_out, serial_in) and its
// frame counters.
#include "sim/machine_inner.h"

namespace kasm51::sim {

namespace detail {

// Baud ticks of one bit in serial modes 1 and 3: overflows of timer 1
// (16, or 32 without SMOD), or of timer 2 when it clocks that direction.
int32_t bit_ticks(const Machine& m, bool timer2) {
  if (timer2) return 16;
  return (S(m, kPcon) & kSmod) ? 16 : 32;
}

// The ticks from the start bit until TI (modes 1-3: the stop bit's start)
// or until RI (the whole frame). Mode 0 counts machine cycles, mode 2
// oscillator periods, modes 1 and 3 baud ticks.
int32_t frame_ticks(const Machine& m, bool receive) {
  const uint8_t scon = S(m, kScon);
  const bool t2 = chip52(m) && (S(m, kT2con) & (receive ? kRclk : kTclk));
  switch (scon >> 6) {
    case 0: return 8;
    case 1: return (receive ? 10 : 9) * bit_ticks(m, t2);
    case 2: return (receive ? 11 : 10) * ((S(m, kPcon) & kSmod) ? 32 : 64);
    default: return (receive ? 11 : 10) * bit_ticks(m, t2);
  }
}

void finish_receive(Machine& m) {
  const uint8_t byte = m.serial_in[m.serial_in_next++];
  uint8_t scon = S(m, kScon);
  if (scon & kRi) return;  // the program set RI itself: the byte is lost, as on the chip
  m.sbuf_in = byte;
  if (scon >> 6) scon |= kRb8;  // the stop bit, or a ninth bit of 1
  S(m, kScon) = scon | kRi;
}

void tick_serial(Machine& m, unsigned cycles, unsigned t1_overflows, unsigned t2_overflows) {
  const uint8_t scon = S(m, kScon);
  const unsigned mode = scon >> 6;
  auto elapsed = [&](bool receive) -> int32_t {
    if (mode == 0) return static_cast<int32_t>(cycles);
    if (mode == 2) return static_cast<int32_t>(12 * cycles);
    const bool t2 = chip52(m) && (S(m, kT2con) & (receive ? kRclk : kTclk));
    return static_cast<int32_t>(t2 ? t2_overflows : t1_overflows);
  };
  if (m.tx_left > 0) {
    m.tx_left -= elapsed(false);
    if (m.tx_left <= 0) {
      m.tx_left = 0;
      S(m, kScon) |= kTi;
    }
  }
  if (m.rx_left > 0) {
    m.rx_left -= elapsed(true);
    if (m.rx_left <= 0) {
      m.rx_left = 0;
      finish_receive(m);
    }
  } else if ((scon & kRen) && !(scon & kRi) && m.serial_in_next < m.serial_in.size()) {
    m.rx_left = frame_ticks(m, true);
  }
}

}  // namespace detail

using namespace detail;

void feed_serial(Machine& m, std::span<const uint8_t> bytes) {
  m.serial_in.insert(m.serial_in.end(), bytes.begin(), bytes.end());
  update_ticking(m);
}

}  // namespace kasm51::sim
