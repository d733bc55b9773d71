// Ports 0 to 3: the pins as the latch and the outside drive give them, the
// edges and levels of INT0/INT1 and the counter inputs T0, T1 (T2, T2EX on
// the 8052), and the reads of the state from outside. Reads the latches
// and pin_drive; writes IE0/IE1, EXF2 and timer 2's capture or reload.
#include "sim/machine_inner.h"

namespace kasm51::sim {

namespace detail {

// The pins as they are now: INT0/INT1 levels and falling edges into
// IE0/IE1, falling edges on T0, T1 (and T2, T2EX) as counts.
void look_at_pins(Machine& m, unsigned& t0, unsigned& t1, unsigned& t2) {
  const uint8_t p3 = port_pins(m, 3);
  const uint8_t fall = m.last_p3 & static_cast<uint8_t>(~p3);
  uint8_t tcon = S(m, kTcon);
  if (tcon & kIt0) {
    if (fall & 0x04) tcon |= kIe0;
  } else {
    tcon = (p3 & 0x04) ? (tcon & static_cast<uint8_t>(~kIe0)) : (tcon | kIe0);
  }
  if (tcon & kIt1) {
    if (fall & 0x08) tcon |= kIe1;
  } else {
    tcon = (p3 & 0x08) ? (tcon & static_cast<uint8_t>(~kIe1)) : (tcon | kIe1);
  }
  S(m, kTcon) = tcon;
  t0 = (fall >> 4) & 1;
  t1 = (fall >> 5) & 1;
  m.last_p3 = p3;
  if (chip52(m)) {
    const uint8_t p1 = port_pins(m, 1);
    const uint8_t fall1 = m.last_p1 & static_cast<uint8_t>(~p1);
    t2 = fall1 & 1;
    const uint8_t t2con = S(m, kT2con);
    if ((fall1 & 0x02) && (t2con & kExen2)) {
      if (!(t2con & (kRclk | kTclk))) {
        if (t2con & kCpRl2) {
          S(m, kRcap2l) = S(m, kTl2);
          S(m, kRcap2h) = S(m, kTh2);
        } else {
          S(m, kTl2) = S(m, kRcap2l);
          S(m, kTh2) = S(m, kRcap2h);
        }
      }
      S(m, kT2con) |= kExf2;
    }
    m.last_p1 = p1;
  }
  m.pins_dirty = false;
}

}  // namespace detail

using namespace detail;

uint8_t port_pins(const Machine& m, int port) {
  if (port < 0 || port > 3) return 0xFF;
  return S(m, static_cast<uint8_t>(0x80 + 0x10 * port)) & m.pin_drive[static_cast<std::size_t>(port)];
}

void set_pin_drive(Machine& m, int port, uint8_t drive) {
  if (port < 0 || port > 3) return;
  m.pin_drive[static_cast<std::size_t>(port)] = drive;
  m.pins_dirty = true;
  m.ticking = true;
  m.next_event = 0;
}

uint8_t read_direct(const Machine& m, uint8_t address) {
  if (address < 0x80) return m.iram[address];
  if (is_port(address)) return port_pins(m, (address >> 4) - 8);
  if (address == kSbuf) return m.sbuf_in;
  return S(m, address);
}

uint8_t reg(const Machine& m, int n) { return m.iram[(S(m, kPsw) & 0x18u) | (static_cast<unsigned>(n) & 7)]; }

bool read_bit(const Machine& m, uint8_t bit) { return read_direct(m, bit_byte(bit)) & bit_mask(bit); }

}  // namespace kasm51::sim
