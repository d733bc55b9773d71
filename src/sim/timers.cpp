// Timers 0 and 1 in their four modes, the 8052's timer 2, and the tick
// that runs them, the pins and the serial port through machine cycles.
// The peripherals run behind the core and are advanced to its cycle before
// any access that can see them, and at the next event (synced, next_event).
// Reads and writes TCON, TMOD, TL0-TH1, T2CON, RCAP2L/H, TL2/TH2 and the
// machine's ticking state.
#include "sim/machine_inner.h"

#include <algorithm>

namespace kasm51::sim {

namespace detail {

void update_ticking(Machine& m) {
  m.ticking = m.pins_dirty || (S(m, kTcon) & (kTr0 | kTr1)) || (S(m, kTmod) & 3) == 3 ||
              m.tx_left > 0 || m.rx_left > 0 || m.rx_rest > 0 || ((S(m, kScon) & kRen) && serial_pending(m)) ||
              (chip52(m) && (S(m, kT2con) & kTr2));
  m.next_event = 0;  // looked for again at the next tick
}

// Timer 0 or 1 counts `counts` times in `mode`; returns its overflows.
[[gnu::always_inline]] inline unsigned count_timer(Machine& m, int timer, unsigned counts, unsigned mode) {
  uint8_t& tl = S(m, timer ? kTl1 : kTl0);
  uint8_t& th = S(m, timer ? kTh1 : kTh0);
  unsigned overflows = 0;
  // Most counts stay below the next overflow.
  if (mode == 2 && tl + counts <= 0xFF) {
    tl = static_cast<uint8_t>(tl + counts);
    return 0;
  }
  if (mode == 0 && (tl & 0x1F) + counts <= 0x1F) {
    tl = static_cast<uint8_t>(tl + counts);
    return 0;
  }
  switch (mode) {
    case 0:  // 13 bits: TH counts when the low 5 bits of TL wrap, which clears TL
      for (unsigned i = 0; i < counts; ++i) {
        ++tl;
        if ((tl & 0x1F) == 0) {
          tl = 0;
          if (++th == 0) ++overflows;
        }
      }
      break;
    case 1: {
      const unsigned v = (th << 8 | tl) + counts;
      overflows = v >> 16;
      tl = static_cast<uint8_t>(v);
      th = static_cast<uint8_t>(v >> 8);
      break;
    }
    case 2: {  // the first overflow, then one each 256 - TH counts from the reload
      const unsigned rest = counts - (0x100 - tl), period = 0x100 - th;
      overflows = 1 + rest / period;
      tl = static_cast<uint8_t>(th + rest % period);
      break;
    }
    default:  // mode 3: timer 0's TL0 alone; timer 1 holds
      if (timer == 0)
        for (unsigned i = 0; i < counts; ++i) overflows += ++tl == 0;
      break;
  }
  return overflows;
}

// Timer 2 of the 8052; returns its overflows as a baud-rate clock.
unsigned tick_timer2(Machine& m, unsigned cycles, unsigned edges) {
  const uint8_t t2con = S(m, kT2con);
  if (!(t2con & kTr2)) return 0;
  const bool baud = t2con & (kRclk | kTclk);
  const unsigned counts = (t2con & kCt2) ? edges : (baud ? 6 * cycles : cycles);
  uint32_t v = (S(m, kTh2) << 8 | S(m, kTl2)) + counts;
  const uint32_t reload = S(m, kRcap2h) << 8 | S(m, kRcap2l);
  unsigned overflows = 0;
  while (v > 0xFFFF) {
    ++overflows;
    v = (baud || !(t2con & kCpRl2)) ? reload + (v - 0x10000) : v - 0x10000;
  }
  S(m, kTl2) = static_cast<uint8_t>(v);
  S(m, kTh2) = static_cast<uint8_t>(v >> 8);
  if (overflows && !baud) S(m, kT2con) |= kTf2;
  return baud ? overflows : 0;
}

// The common case: timers counting cycles without GATE in modes 0 to 2,
// the pins unchanged, the serial port quiet. Returns false for any other.
inline bool tick_plain_timers(Machine& m, unsigned cycles) {
  const uint8_t tmod = S(m, kTmod), tcon = S(m, kTcon);
  if (m.pins_dirty || (tmod & 0xCC) || (tmod & 3) == 3 || (tmod & 0x30) == 0x30 || serial_busy(m) || chip52(m))
    return false;
  if ((tcon & kTr0) && count_timer(m, 0, cycles, tmod & 3)) S(m, kTcon) |= kTf0;
  if ((tcon & kTr1) && count_timer(m, 1, cycles, (tmod >> 4) & 3)) S(m, kTcon) |= kTf1;
  if (!(tcon & (kTr0 | kTr1))) update_ticking(m);
  return true;
}

// Machine cycles until timer 0 or 1 next overflows in `mode`.
uint32_t cycles_to_overflow(const Machine& m, int timer, unsigned mode) {
  const unsigned tl = S(m, timer ? kTl1 : kTl0), th = S(m, timer ? kTh1 : kTh0);
  switch (mode) {
    case 0: return (0x20 - (tl & 0x1F)) + (0xFF - th) * 0x20;
    case 1: return 0x10000 - (th << 8 | tl);
    default: return 0x100 - tl;
  }
}

// Machine cycles from now until timer 1 (counting cycles in `mode`, 0 to
// 2) has overflowed `n` times (n > 0): the baud clock of serial modes 1
// and 3.
uint64_t cycles_to_overflows(const Machine& m, unsigned mode, uint64_t n) {
  const uint64_t period = mode == 2 ? 0x100u - S(m, kTh1) : mode == 1 ? 0x10000u : 0x2000u;
  return cycles_to_overflow(m, 1, mode) + (n - 1) * period;
}

// The first cycle from m.synced on at which the peripherals may change
// what the core sees, while timers 0 and 1 count cycles without GATE in
// modes 0 to 2 on the 8051 and the pins are unchanged: the next overflow
// of a timer whose flag is clear and whose interrupt is enabled (another
// overflow shows only in a read of TCON or the timer, which brings the
// timers up to it first), and the serial port's next step (its flags, a
// character received, the receiver's next start). The next cycle while
// anything else runs or an enabled request waits, never while nothing does.
uint64_t next_event_from(const Machine& m) {
  const uint8_t ie = S(m, kIe);
  if ((ie & 0x80) && requests(m)) return m.synced + 1;  // a request waits: polled each cycle
  if (!m.ticking) return kNever;
  const uint8_t tmod = S(m, kTmod), tcon = S(m, kTcon);
  if (m.pins_dirty || (tmod & 0xCC) || (tmod & 3) == 3 || (tmod & 0x30) == 0x30 || chip52(m))
    return m.synced + 1;
  uint64_t budget = kNever;
  const bool ea = ie & 0x80;
  if ((tcon & kTr0) && ea && (ie & 0x02) && !(tcon & kTf0))
    budget = std::min<uint64_t>(budget, cycles_to_overflow(m, 0, tmod & 3));
  if ((tcon & kTr1) && ea && (ie & 0x08) && !(tcon & kTf1))
    budget = std::min<uint64_t>(budget, cycles_to_overflow(m, 1, (tmod >> 4) & 3));
  if (serial_busy(m)) {
    // The baud clock: machine cycles (mode 0), oscillator periods (mode
    // 2) or timer 1's overflows.
    const unsigned mode = S(m, kScon) >> 6, mode1 = (tmod >> 4) & 3;
    auto cycles_for = [&](int32_t ticks) -> uint64_t {
      if (mode == 0) return static_cast<uint64_t>(ticks);
      if (mode == 2) return (static_cast<uint64_t>(ticks) + 11) / 12;
      if (!(tcon & kTr1)) return kNever;
      return cycles_to_overflows(m, mode1, static_cast<uint64_t>(ticks));
    };
    if (m.tx_left > 0) budget = std::min(budget, cycles_for(m.tx_left));
    if (m.rx_left > 0) {
      budget = std::min(budget, cycles_for(m.rx_left));
    } else if (m.rx_rest > 0) {
      budget = std::min(budget, cycles_for(m.rx_rest));
    } else {
      // The receiver may start a character at the next tick.
      const uint8_t scon = S(m, kScon);
      const bool waits = mode == 0 || m.serial_pace == SerialPace::kWaitForRi;
      if ((scon & kRen) && !(waits && (scon & kRi)) && serial_pending(m)) return m.synced + 1;
    }
  }
  return budget == kNever ? kNever : m.synced + budget;
}

// Timers 0 and 1 counting cycles without GATE in modes 0 to 2 on the
// 8051, the pins unchanged and the serial port quiet: the case of a timer
// interrupt's catch-ups, several to an overflow. The machine's state is
// looked at once for both the count and the next event, where the general
// way (tick_full, then next_event_from) looks at it twice.
[[gnu::always_inline]] inline bool advance_plain(Machine& m, uint64_t to) {
  const uint8_t tmod = S(m, kTmod);
  if (m.pins_dirty || (tmod & 0xCC) || (tmod & 3) == 3 || (tmod & 0x30) == 0x30 || chip52(m) || serial_busy(m))
    return false;
  if (to > m.synced) {
    if (to - m.synced > (uint64_t{1} << 30)) return false;
    if (m.ticking) {
      const unsigned cycles = static_cast<unsigned>(to - m.synced);
      const uint8_t tcon = S(m, kTcon);
      if ((tcon & kTr0) && count_timer(m, 0, cycles, tmod & 3)) S(m, kTcon) |= kTf0;
      if ((tcon & kTr1) && count_timer(m, 1, cycles, (tmod >> 4) & 3)) S(m, kTcon) |= kTf1;
      if (!(tcon & (kTr0 | kTr1))) m.ticking = false;  // nothing else runs here (update_ticking)
    }
    m.synced = to;
  }
  const uint8_t ie = S(m, kIe), tcon = S(m, kTcon);
  if ((ie & 0x80) && requests(m)) {
    m.next_event = m.synced + 1;  // a request waits: polled each cycle
    return true;
  }
  uint64_t budget = kNever;
  if (m.ticking && (ie & 0x80)) {
    if ((tcon & kTr0) && (ie & 0x02) && !(tcon & kTf0)) budget = cycles_to_overflow(m, 0, tmod & 3);
    if ((tcon & kTr1) && (ie & 0x08) && !(tcon & kTf1))
      budget = std::min<uint64_t>(budget, cycles_to_overflow(m, 1, (tmod >> 4) & 3));
  }
  m.next_event = budget == kNever ? kNever : m.synced + budget;
  return true;
}

void advance(Machine& m, uint64_t to) {
  if (advance_plain(m, to)) return;
  if (to > m.synced && m.ticking) {
    // Below the next event the timers only count; at it, they count on
    // through it as the cycle-by-cycle count would have by `to`.
    for (uint64_t left = to - m.synced; left != 0;) {
      const unsigned stretch = static_cast<unsigned>(std::min<uint64_t>(left, uint64_t{1} << 30));
      tick_full(m, stretch);
      left -= stretch;
    }
  }
  if (to > m.synced) m.synced = to;
  m.next_event = next_event_from(m);
}

void tick_full(Machine& m, unsigned cycles) {
  if (tick_plain_timers(m, cycles)) return;
  unsigned t0_edges = 0, t1_edges = 0, t2_edges = 0;
  if (m.pins_dirty) look_at_pins(m, t0_edges, t1_edges, t2_edges);
  const uint8_t tcon = S(m, kTcon), tmod = S(m, kTmod), p3 = m.last_p3;
  const unsigned mode0 = tmod & 3, mode1 = (tmod >> 4) & 3;
  if ((tcon & kTr0) && (!(tmod & 0x08) || (p3 & 0x04))) {
    const unsigned counts = (tmod & 0x04) ? t0_edges : cycles;
    if (counts && count_timer(m, 0, counts, mode0)) S(m, kTcon) |= kTf0;
  }
  if (mode0 == 3 && (tcon & kTr1)) {  // TH0, with timer 1's run bit and flag
    for (unsigned i = 0; i < cycles; ++i)
      if (++S(m, kTh0) == 0) S(m, kTcon) |= kTf1;
  }
  // With timer 0 in mode 3, timer 1 runs unless it is in mode 3 itself,
  // and its overflows only clock the serial port.
  const bool run1 = mode0 == 3 ? mode1 != 3 : (tcon & kTr1) && (!(tmod & 0x80) || (p3 & 0x08));
  unsigned t1_overflows = 0;
  if (run1) {
    const unsigned counts = (tmod & 0x40) ? t1_edges : cycles;
    if (counts) t1_overflows = count_timer(m, 1, counts, mode1);
    if (t1_overflows && mode0 != 3) S(m, kTcon) |= kTf1;
  }
  const unsigned t2_overflows = chip52(m) ? tick_timer2(m, cycles, t2_edges) : 0;
  if (serial_busy(m)) tick_serial(m, cycles, t1_overflows, t2_overflows);
  // While a timer runs the machine ticks on; else look again.
  if (!(S(m, kTcon) & (kTr0 | kTr1))) update_ticking(m);
}

}  // namespace detail

}  // namespace kasm51::sim
