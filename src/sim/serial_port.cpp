// The serial port: the transmitter's and the receiver's frames in the four
// modes, clocked by machine cycles, oscillator periods or the overflows of
// timer 1 (or the 8052's timer 2), and the receive line's pace: RI in the
// middle of the stop bit, the gap before the next character, a character
// lost when RI is still set, SM2's filter. Reads and writes SCON, SBUF
// (both buffers), the machine's serial line (serial_out, serial_in,
// serial_lost) and its frame counters (tx_left, rx_left, rx_rest).
#include <algorithm>

#include "sim/machine_inner.h"

namespace kasm51::sim {

namespace detail {

// Baud ticks of one bit in serial modes 1 and 3: overflows of timer 1
// (16, or 32 without SMOD), or of timer 2 when it clocks that direction.
int32_t bit_ticks(const Machine& m, bool timer2) {
  if (timer2) return 16;
  return (S(m, kPcon) & kSmod) ? 16 : 32;
}

// Ticks of one bit in the current mode: machine cycles in mode 0,
// oscillator periods in mode 2, baud ticks in modes 1 and 3.
int32_t mode_bit_ticks(const Machine& m, bool receive) {
  switch (S(m, kScon) >> 6) {
    case 0: return 1;
    case 2: return (S(m, kPcon) & kSmod) ? 32 : 64;
    default: return bit_ticks(m, chip52(m) && (S(m, kT2con) & (receive ? kRclk : kTclk)));
  }
}

// The ticks from the start bit until TI (modes 1-3: the start of the stop
// bit) or until RI (mode 0: the end of the eighth bit; modes 1-3: the
// middle of the stop bit, 9.5 or 10.5 bit times on).
int32_t frame_ticks(const Machine& m, bool receive) {
  const int32_t bit = mode_bit_ticks(m, receive);
  switch (S(m, kScon) >> 6) {
    case 0: return 8;
    case 1: return receive ? 19 * bit / 2 : 9 * bit;
    default: return receive ? 21 * bit / 2 : 10 * bit;
  }
}

// The final shift of a character into the receiver: SBUF, RB8 and RI, as
// the chip loads them only while RI is clear and, with SM2 set, only for a
// ninth bit (mode 1: a stop bit) of 1.
void finish_receive(Machine& m) {
  const uint16_t character = m.serial_in[m.serial_in_next++];
  ++m.serial_received;
  if (m.watched) m.seen = true;  // the outside sees the line
  if (m.serial_in_next == m.serial_in.size()) {
    m.serial_in.clear();  // all taken: the line keeps no more than what waits
    m.serial_in_next = 0;
  }
  uint8_t scon = S(m, kScon);
  const unsigned mode = scon >> 6;
  const bool ninth = character & 0x100;
  if (scon & kRi) {
    ++m.serial_lost;
    return;
  }
  if (mode != 0 && (scon & kSm2) && !ninth) return;  // not for this receiver
  m.sbuf_in = static_cast<uint8_t>(character);
  if (mode == 1) scon |= kRb8;  // the stop bit
  if (mode >= 2) scon = ninth ? (scon | kRb8) : (scon & static_cast<uint8_t>(~kRb8));
  S(m, kScon) = scon | kRi;
}

// The next character from the source into serial_in, if it has one now.
bool pull_serial(Machine& m) {
  const int32_t next = m.serial_source->next();
  if (next == SerialSource::kNotYet) return false;
  if (next < 0) {
    m.serial_source = nullptr;  // the end of the line
    update_ticking(m);
    return false;
  }
  m.serial_in.push_back(static_cast<uint16_t>(next & 0x1FF));
  return true;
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
  int32_t rx = elapsed(true);
  if (m.rx_left > 0) {
    m.rx_left -= rx;
    if (m.rx_left > 0) return;
    finish_receive(m);
    // The rest of the stop bit and the gap, less what this tick ran past RI.
    if (mode != 0) {
      const int32_t bit = mode_bit_ticks(m, true);
      m.rx_rest = bit / 2 + static_cast<int32_t>(std::min<uint32_t>(m.serial_gap, 1u << 16)) * bit + m.rx_left;
    }
    m.rx_left = 0;
    if (m.rx_rest <= 0) m.rx_rest = 0;
    return;
  }
  if (m.rx_rest > 0) {
    m.rx_rest -= rx;
    if (m.rx_rest > 0) return;
    m.rx_rest = 0;
  }
  const bool waits = mode == 0 || m.serial_pace == SerialPace::kWaitForRi;
  if (!(scon & kRen) || (waits && (scon & kRi)) || !serial_pending(m)) return;
  if (m.serial_in_next == m.serial_in.size() && !pull_serial(m)) return;
  m.rx_left = frame_ticks(m, true);
  if (m.watched) m.seen = true;  // the outside sees the character coming
}

}  // namespace detail

using namespace detail;

void feed_serial(Machine& m, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) m.serial_in.push_back(static_cast<uint16_t>(0x100 | b));
  update_ticking(m);
}

void feed_serial9(Machine& m, std::span<const uint16_t> characters) {
  for (uint16_t c : characters) m.serial_in.push_back(c & 0x1FF);
  update_ticking(m);
}

}  // namespace kasm51::sim
