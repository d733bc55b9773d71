// The interrupt system: the requests of the five (8052: six) sources, the
// hardware LCALL that takes one by IE and IP and the routine in service,
// and whether a source can still request one (for idle and halt). Reads
// TCON, SCON, T2CON, IE, IP; writes the flags it clears, the stack, PC.
#include "sim/machine_inner.h"

namespace kasm51::sim {

namespace detail {

// Takes the interrupt that may be taken now, if any: the hardware LCALL
// of two machine cycles. `polled` holds the requests the last cycle's poll
// found: the flags as they stood before the instruction's final machine
// cycle. Returns true when one was taken.
bool take_interrupt(Machine& m, uint8_t polled) {
  if (m.irq_blocked || !(S(m, kIe) & 0x80)) return false;
  const uint8_t req = polled & S(m, kIe);
  if (!req) return false;
  const uint8_t high = req & S(m, kIp);
  uint8_t chosen;
  uint8_t level;
  if (high && !(m.in_service & 2)) {
    chosen = high;
    level = 2;
  } else if (m.in_service == 0) {
    chosen = req;
    level = 1;
  } else {
    return false;
  }
  const int source = __builtin_ctz(chosen);
  switch (source) {
    case 0: if (S(m, kTcon) & kIt0) S(m, kTcon) &= static_cast<uint8_t>(~kIe0); break;
    case 1: S(m, kTcon) &= static_cast<uint8_t>(~kTf0); break;
    case 2: if (S(m, kTcon) & kIt1) S(m, kTcon) &= static_cast<uint8_t>(~kIe1); break;
    case 3: S(m, kTcon) &= static_cast<uint8_t>(~kTf1); break;
    default: break;  // RI, TI, TF2 and EXF2 stay for the routine to clear
  }
  push(m, static_cast<uint8_t>(m.pc));
  push(m, static_cast<uint8_t>(m.pc >> 8));
  m.pc = static_cast<uint16_t>(3 + 8 * source);
  m.in_service |= level;
  m.last.interrupt = true;
  m.last.vector = m.pc;
  if (m.idle) {
    m.idle = false;
    S(m, kPcon) &= static_cast<uint8_t>(~kIdl);
  }
  m.cycles += 2;
  tick_to(m, m.cycles);
  return true;
}

// Whether source k could still request an interrupt without the outside
// world changing a pin.
bool source_can_request(const Machine& m, int source) {
  const uint8_t tcon = S(m, kTcon), tmod = S(m, kTmod), p3 = port_pins(m, 3);
  switch (source) {
    case 0: return (tcon & kIe0) || (!(tcon & kIt0) && !(p3 & 0x04));
    case 1: return (tcon & kTf0) || ((tcon & kTr0) && !(tmod & 0x04) && (!(tmod & 0x08) || (p3 & 0x04)));
    case 2: return (tcon & kIe1) || (!(tcon & kIt1) && !(p3 & 0x08));
    case 3:
      if (tcon & kTf1) return true;
      if ((tmod & 3) == 3) return tcon & kTr1;
      return (tcon & kTr1) && !(tmod & 0x40) && ((tmod >> 4) & 3) != 3 && (!(tmod & 0x80) || (p3 & 0x08));
    case 4: {
      if (S(m, kScon) & (kTi | kRi)) return true;
      const bool moving = m.tx_left > 0 || m.rx_left > 0 || ((S(m, kScon) & kRen) && serial_pending(m));
      if (!moving) return false;
      // Modes 1 and 3 move only while their baud-rate timer runs.
      const uint8_t mode = S(m, kScon) >> 6;
      if (mode == 0 || mode == 2) return true;
      if (chip52(m) && (S(m, kT2con) & (kRclk | kTclk)) && (S(m, kT2con) & kTr2)) return true;
      if (((tmod >> 4) & 3) == 3 || (tmod & 0x40)) return false;
      if ((tmod & 3) == 3) return true;
      return (tcon & kTr1) && (!(tmod & 0x80) || (p3 & 0x08));
    }
    default: {
      const uint8_t t2con = S(m, kT2con);
      return (t2con & (kTf2 | kExf2)) || ((t2con & kTr2) && !(t2con & (kCt2 | kRclk | kTclk)));
    }
  }
}

bool interrupt_can_fire(const Machine& m) {
  const uint8_t ie = S(m, kIe);
  if (!(ie & 0x80)) return false;
  const int sources = chip52(m) ? 6 : 5;
  for (int k = 0; k < sources; ++k) {
    if (!(ie & (1 << k))) continue;
    const bool allowed = (S(m, kIp) & (1 << k)) ? !(m.in_service & 2) : m.in_service == 0;
    if (allowed && source_can_request(m, k)) return true;
  }
  return false;
}

}  // namespace detail

}  // namespace kasm51::sim
