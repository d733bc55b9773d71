// The machine's inner parts shared by its files (core.cpp, timers.cpp,
// serial_port.cpp, interrupts.cpp, ports.cpp): the SFR bits, the access to
// the registers, the stack, the tick of the peripherals and the interrupt
// requests, inline where the run's loop calls them. Reads and writes the
// Machine of machine.h; a front end includes machine.h alone.
#pragma once

#include <array>
#include <cstdint>

#include "sim/machine.h"

namespace kasm51::sim::detail {

using namespace sfr;

// PSW bits.
constexpr uint8_t kCy = 0x80, kAc = 0x40, kOv = 0x04, kParity = 0x01;
// TCON bits.
constexpr uint8_t kTf1 = 0x80, kTr1 = 0x40, kTf0 = 0x20, kTr0 = 0x10, kIe1 = 0x08, kIt1 = 0x04,
                  kIe0 = 0x02, kIt0 = 0x01;
// SCON bits.
constexpr uint8_t kSm2 = 0x20, kRen = 0x10, kRb8 = 0x04, kTi = 0x02, kRi = 0x01;
// T2CON bits.
constexpr uint8_t kTf2 = 0x80, kExf2 = 0x40, kRclk = 0x20, kTclk = 0x10, kExen2 = 0x08,
                  kTr2 = 0x04, kCt2 = 0x02, kCpRl2 = 0x01;
// PCON bits.
constexpr uint8_t kSmod = 0x80, kPd = 0x02, kIdl = 0x01;
// What the instruction asks of the loop after it.
constexpr uint8_t kSelfJump = 1, kPconWritten = 2, kIrqBlocked = 4;

inline uint8_t& S(Machine& m, uint8_t address) { return m.sfr[address - 0x80u]; }
inline uint8_t S(const Machine& m, uint8_t address) { return m.sfr[address - 0x80u]; }
inline uint8_t& acc(Machine& m) { return S(m, kAcc); }
inline uint8_t& psw(Machine& m) { return S(m, kPsw); }
inline uint8_t& R(Machine& m, unsigned n) { return m.iram[(S(m, kPsw) & 0x18u) | n]; }
inline bool chip52(const Machine& m) { return m.chip == Chip::k8052; }
inline bool is_port(uint8_t address) { return (address & 0xCF) == 0x80; }  // 80h 90h A0h B0h
inline unsigned carry(const Machine& m) { return S(m, kPsw) >> 7; }

// A bit address's byte and its mask within it.
inline uint8_t bit_byte(uint8_t bit) { return bit < 0x80 ? static_cast<uint8_t>(0x20 + (bit >> 3)) : (bit & 0xF8); }
inline uint8_t bit_mask(uint8_t bit) { return static_cast<uint8_t>(1u << (bit & 7)); }

inline uint8_t read_ind(const Machine& m, uint8_t address) { return m.iram[address]; }
// The eight bytes of internal RAM around `address` written (iram_written).
inline void mark_iram(Machine& m, uint8_t address) { m.iram_written |= uint32_t{1} << (address >> 3); }
inline void write_ind(Machine& m, uint8_t address, uint8_t value) {
  if (address < 0x80 || chip52(m)) {
    m.iram[address] = value;
    mark_iram(m, address);
  }
}

inline void push(Machine& m, uint8_t value) {
  const uint8_t sp = static_cast<uint8_t>(S(m, kSp) + 1);
  S(m, kSp) = sp;
  write_ind(m, sp, value);
}
inline uint8_t pop(Machine& m) {
  const uint8_t sp = S(m, kSp);
  S(m, kSp) = static_cast<uint8_t>(sp - 1);
  return read_ind(m, sp);
}

// Whether the receive line has characters yet to send, or may have.
inline bool serial_pending(const Machine& m) {
  return m.serial_in_next < m.serial_in.size() || m.serial_source != nullptr;
}
// Whether the serial port has work in hand: a frame going out or coming
// in, or characters on the line.
inline bool serial_busy(const Machine& m) {
  return m.tx_left > 0 || m.rx_left > 0 || m.rx_rest > 0 || serial_pending(m);
}

// next_event while nothing runs beside the core and no request waits.
constexpr uint64_t kNever = ~uint64_t{0};

// The peripherals' activity (timers.cpp): whether anything runs beside the
// core (and the next event looked for again); the peripherals run up to
// cycle `to` (advance); the tick of a stretch of cycles.
void update_ticking(Machine& m);
void advance(Machine& m, uint64_t to);
void tick_full(Machine& m, unsigned cycles);
// Timer 2 of the 8052 (timers.cpp).
unsigned tick_timer2(Machine& m, unsigned cycles, unsigned edges);
// The serial port (serial_port.cpp).
int32_t frame_ticks(const Machine& m, bool receive);
void tick_serial(Machine& m, unsigned cycles, unsigned t1_overflows, unsigned t2_overflows);
// The pins (ports.cpp).
void look_at_pins(Machine& m, unsigned& t0, unsigned& t1, unsigned& t2);
// The interrupt system (interrupts.cpp).
bool take_interrupt(Machine& m, uint8_t polled);
bool source_can_request(const Machine& m, int source);
bool interrupt_can_fire(const Machine& m);

// The core has reached cycle `to`: the peripherals run up to it if
// something falls due by then; else they stay behind until an access or
// the end of the call brings them up (advance).
[[gnu::always_inline]] inline void tick_to(Machine& m, uint64_t to) {
  if (to >= m.next_event) advance(m, to);
}

// The interrupt flags of TCON: bit k for source k in polling order (IE0,
// TF0, IE1, TF1; then RI/TI, TF2/EXF2).
constexpr std::array<uint8_t, 256> kTconRequests = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned tcon = 0; tcon < 256; ++tcon)
    t[tcon] = static_cast<uint8_t>(((tcon >> 1) & 1) | ((tcon >> 4) & 2) | ((tcon >> 1) & 4) | ((tcon >> 4) & 8));
  return t;
}();

// The requests the interrupt system sees now: the enabled flags.
inline uint8_t requests(const Machine& m) {
  uint8_t req = kTconRequests[S(m, kTcon)];
  if (S(m, kScon) & (kTi | kRi)) req |= 0x10;
  if (chip52(m) && (S(m, kT2con) & (kTf2 | kExf2))) req |= 0x20;  // the 8052's sixth source
  return req & S(m, kIe);
}

}  // namespace kasm51::sim::detail
