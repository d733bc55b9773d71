// The core: one switch over the opcode, the SFR bus, the peripherals
// ticked by the machine cycles of each instruction, the interrupt system
// polled after it; reset, load, step() and run(). Lengths and cycles come
// from the instruction table (isa/). Reads and writes the whole Machine;
// the peripherals' own state through timers.cpp, serial_port.cpp,
// interrupts.cpp and ports.cpp.
#include <algorithm>
#include <bit>
#include <cstdio>

#include "isa/instructions.h"
#include "sim/machine_inner.h"

namespace kasm51::sim {

using namespace detail;

namespace {

constexpr std::array<uint8_t, 256> kParityOf = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int ones = 0;
    for (int b = 0; b < 8; ++b) ones += (v >> b) & 1;
    t[static_cast<std::size_t>(v)] = static_cast<uint8_t>(ones & 1);
  }
  return t;
}();

struct OpInfo {
  uint8_t length;
  uint8_t cycles;
};

// Each opcode's bytes and machine cycles, from the instruction table (A5h,
// which has no form, never executes). Made once, before main (the
// instruction table is constant data); read at a fixed address, so that
// the run's loop keeps no register for it.
const std::array<OpInfo, 256> kOpInfo = [] {
  std::array<OpInfo, 256> t{};
  for (int op = 0; op < 256; ++op) {
    const isa::OperandForm* f = isa::form_of_opcode(static_cast<uint8_t>(op));
    t[static_cast<std::size_t>(op)] = f ? OpInfo{f->bytes, f->cycles} : OpInfo{1, 1};
  }
  return t;
}();
inline const std::array<OpInfo, 256>& op_info() { return kOpInfo; }

// The peripherals up to the end of the executing instruction's first
// machine cycle, where its reads and writes fall (m.cycles already counts
// all of its cycles): before an access to an SFR that they see.
[[gnu::noinline]] void advance_to_access(Machine& m) {
  advance(m, m.cycles - op_info()[m.code[m.last.address]].cycles + 1);
}

// The registers of the core that a stretch of instructions keeps out of
// the machine: PC, the machine cycles counted (the executing instruction's
// all of them), the executing instruction's address (last.address),
// whether an interrupt followed it (last.interrupt), and the register
// bank's first address (PSW's RS1 and RS0), which only a write of PSW by
// its address changes (the flags' writes keep those bits). Held in locals, they stay in the host's
// registers across the opcode's switch, where the machine's fields would
// be read again after every byte written to its memories (which may alias
// them, for the compiler). Written back into the machine (spill) before
// anything out of line that may read them, and at the end of the stretch;
// read again (reload) after anything that may change them (an interrupt
// taken).
struct Regs {
  uint16_t pc;
  uint16_t at;
  bool interrupt;
  uint8_t bank;
  uint64_t cycles;
};

[[gnu::always_inline]] inline Regs regs_of(const Machine& m) {
  return Regs{m.pc, m.last.address, m.last.interrupt, static_cast<uint8_t>(S(m, kPsw) & 0x18u), m.cycles};
}
[[gnu::always_inline]] inline void spill(Machine& m, const Regs& r) {
  m.pc = r.pc;
  m.last.address = r.at;
  m.last.interrupt = r.interrupt;
  m.cycles = r.cycles;
}
[[gnu::always_inline]] inline void reload(const Machine& m, Regs& r) { r = regs_of(m); }

// (Always inlined, as every access below: the compiler, left to itself,
// may call it from the run's loop, whose size its inlining weighs, and
// the registers would then live in memory.)
[[gnu::always_inline]] inline uint8_t fetch(Machine& m, Regs& r) { return m.code[r.pc++]; }

// The instruction asks the loop to look after it (m.attention): it ends
// the instruction's short way too (next_event), so that one test after
// each instruction finds both.
inline void ask(Machine& m, uint8_t why) {
  m.attention |= why;
  m.next_event = 0;
}

// The SFRs the peripherals read or write: an access to one first advances
// them to now, and a write makes them look for their next event again.
constexpr std::array<bool, 128> kPeripheralSfr = [] {
  std::array<bool, 128> t{};
  for (uint8_t a : {kTcon, kTmod, kTl0, kTl1, kTh0, kTh1, kP1, kP3, kScon, kSbuf, kPcon, kT2con,
                    kRcap2l, kRcap2h, kTl2, kTh2, kIe})
    t[a - 0x80u] = true;
  return t;
}();

void write_sfr(Machine& m, uint8_t address, uint8_t value) {
  // Something outside sees the port latches and the bytes sent: the fast
  // loop ends behind this instruction.
  if (m.watched && (is_port(address) || address == kSbuf)) {
    m.seen = true;
    m.next_event = 0;
  }
  if (kPeripheralSfr[address - 0x80u]) {
    advance_to_access(m);
    m.next_event = 0;
  }
  S(m, address) = value;
  switch (address) {
    case kSbuf:
      m.serial_out.push_back(static_cast<char>(value));
      ++m.serial_sent;
      m.tx_left = frame_ticks(m, false);
      m.ticking = true;
      break;
    case kIe:
    case kIp:
      m.irq_blocked = true;
      ask(m, kIrqBlocked);  // and a request may now wait to be taken
      break;
    case kP1:
    case kP3:
    case kTcon:
      m.pins_dirty = true;
      m.ticking = true;
      break;
    case kTmod:
    case kScon:
    case kT2con:
      update_ticking(m);
      break;
    case kPcon:
      if (value & (kPd | kIdl)) ask(m, kPconWritten);
      break;
    default: break;
  }
}

// P follows A, but the core sets it only where PSW is read: by an
// instruction, and at the end of each step() and run().
inline uint8_t psw_read(Machine& m) {
  return psw(m) = (psw(m) & static_cast<uint8_t>(~kParity)) | kParityOf[acc(m)];
}

// A read by an instruction that reads the pins of a port.
[[gnu::always_inline]] inline uint8_t read_dir(Machine& m, const Regs& r, uint8_t address) {
  if (address < 0x80) return m.iram[address];
  if (is_port(address)) return S(m, address) & m.pin_drive[(address >> 4) - 8];
  if (address == kPsw) return psw_read(m);
  if (kPeripheralSfr[address - 0x80u]) {
    spill(m, r);
    advance_to_access(m);
  }
  if (address == kSbuf) return m.sbuf_in;
  return S(m, address);
}

// A read by a read-modify-write instruction: ports give their latches.
[[gnu::always_inline]] inline uint8_t read_latch(Machine& m, const Regs& r, uint8_t address) {
  if (address < 0x80) return m.iram[address];
  if (address == kPsw) return psw_read(m);
  if (kPeripheralSfr[address - 0x80u]) {
    spill(m, r);
    advance_to_access(m);
  }
  if (address == kSbuf) return m.sbuf_in;
  return S(m, address);
}

[[gnu::always_inline]] inline void write_dir(Machine& m, Regs& r, uint8_t address, uint8_t value) {
  if (address < 0x80) {
    m.iram[address] = value;
    mark_iram(m, address);
  } else {
    spill(m, r);
    write_sfr(m, address, value);
    r.bank = S(m, kPsw) & 0x18u;
  }
}

[[gnu::always_inline]] inline bool get_bit(Machine& m, const Regs& r, uint8_t bit) {
  return read_dir(m, r, bit_byte(bit)) & bit_mask(bit);
}
[[gnu::always_inline]] inline bool get_bit_latch(Machine& m, const Regs& r, uint8_t bit) {
  return read_latch(m, r, bit_byte(bit)) & bit_mask(bit);
}
[[gnu::always_inline]] inline void put_bit(Machine& m, Regs& r, uint8_t bit, bool on) {
  const uint8_t byte = bit_byte(bit);
  const uint8_t old = read_latch(m, r, byte);
  write_dir(m, r, byte, on ? (old | bit_mask(bit)) : static_cast<uint8_t>(old & ~bit_mask(bit)));
}

inline void set_cy(Machine& m, bool on) { psw(m) = on ? (psw(m) | kCy) : (psw(m) & static_cast<uint8_t>(~kCy)); }

[[gnu::always_inline]] inline void add(Machine& m, uint8_t b, unsigned c) {
  const uint8_t a = acc(m);
  const unsigned r = a + b + c;
  uint8_t p = psw(m) & static_cast<uint8_t>(~(kCy | kAc | kOv));
  if (r > 0xFF) p |= kCy;
  if ((a & 0xF) + (b & 0xF) + c > 0xF) p |= kAc;
  if (~(a ^ b) & (a ^ r) & 0x80) p |= kOv;
  acc(m) = static_cast<uint8_t>(r);
  psw(m) = p;
}

[[gnu::always_inline]] inline void subb(Machine& m, uint8_t b) {
  const uint8_t a = acc(m);
  const int c = static_cast<int>(carry(m));
  const int r = a - b - c;
  uint8_t p = psw(m) & static_cast<uint8_t>(~(kCy | kAc | kOv));
  if (r < 0) p |= kCy;
  if ((a & 0xF) - (b & 0xF) - c < 0) p |= kAc;
  if ((a ^ b) & (a ^ r) & 0x80) p |= kOv;
  acc(m) = static_cast<uint8_t>(r);
  psw(m) = p;
}

// The current bank's register Rn.
[[gnu::always_inline]] inline uint8_t& Rn(Machine& m, const Regs& r, unsigned n) { return m.iram[r.bank | n]; }

[[gnu::always_inline]] inline void jump_rel(Regs& r, uint8_t rel) {
  r.pc = static_cast<uint16_t>(r.pc + static_cast<int8_t>(rel));
}

[[gnu::always_inline]] inline void cjne(Machine& m, Regs& r, uint8_t x, uint8_t y) {
  const uint8_t rel = fetch(m, r);
  set_cy(m, x < y);
  if (x != y) jump_rel(r, rel);
}

void da(Machine& m) {
  unsigned a = acc(m);
  bool cy = psw(m) & kCy;
  if ((a & 0xF) > 9 || (psw(m) & kAc)) {
    a += 6;
    if (a > 0xFF) cy = true;
    a &= 0xFF;
  }
  if ((a >> 4) > 9 || cy) {
    a += 0x60;
    if (a > 0xFF) cy = true;
    a &= 0xFF;
  }
  acc(m) = static_cast<uint8_t>(a);
  set_cy(m, cy);
}

// Executes the instruction at r.pc (not A5h).
[[gnu::always_inline]] inline void execute(Machine& m, Regs& r, uint8_t op) {
  const uint16_t at = r.pc++;
  switch (op) {
    case 0x00: break;  // NOP
    case 0x01: case 0x21: case 0x41: case 0x61: case 0x81: case 0xA1: case 0xC1: case 0xE1: {  // AJMP
      const uint8_t low = fetch(m, r);
      r.pc = static_cast<uint16_t>((r.pc & 0xF800) | ((op & 0xE0) << 3) | low);
      if (r.pc == at) ask(m, kSelfJump);
      break;
    }
    case 0x11: case 0x31: case 0x51: case 0x71: case 0x91: case 0xB1: case 0xD1: case 0xF1: {  // ACALL
      const uint8_t low = fetch(m, r);
      push(m, static_cast<uint8_t>(r.pc));
      push(m, static_cast<uint8_t>(r.pc >> 8));
      r.pc = static_cast<uint16_t>((r.pc & 0xF800) | ((op & 0xE0) << 3) | low);
      break;
    }
    case 0x02: {  // LJMP
      const uint8_t high = fetch(m, r);
      r.pc = static_cast<uint16_t>(high << 8 | m.code[r.pc]);
      if (r.pc == at) ask(m, kSelfJump);
      break;
    }
    case 0x12: {  // LCALL
      const uint8_t high = fetch(m, r);
      const uint8_t low = fetch(m, r);
      push(m, static_cast<uint8_t>(r.pc));
      push(m, static_cast<uint8_t>(r.pc >> 8));
      r.pc = static_cast<uint16_t>(high << 8 | low);
      break;
    }
    case 0x22:  // RET
    case 0x32: {  // RETI
      const uint8_t high = pop(m);
      const uint8_t low = pop(m);
      r.pc = static_cast<uint16_t>(high << 8 | low);
      if (op == 0x32) {
        m.in_service = (m.in_service & 2) ? (m.in_service & 1) : 0;
        m.irq_blocked = true;
        ask(m, kIrqBlocked);
      }
      break;
    }
    case 0x03: acc(m) = static_cast<uint8_t>(acc(m) >> 1 | acc(m) << 7); break;  // RR A
    case 0x13: {  // RRC A
      const uint8_t a = acc(m);
      acc(m) = static_cast<uint8_t>(a >> 1 | carry(m) << 7);
      set_cy(m, a & 1);
      break;
    }
    case 0x23: acc(m) = static_cast<uint8_t>(acc(m) << 1 | acc(m) >> 7); break;  // RL A
    case 0x33: {  // RLC A
      const uint8_t a = acc(m);
      acc(m) = static_cast<uint8_t>(a << 1 | carry(m));
      set_cy(m, a & 0x80);
      break;
    }
    case 0x04: ++acc(m); break;
    case 0x05: {
      const uint8_t d = fetch(m, r);
      write_dir(m, r, d, static_cast<uint8_t>(read_latch(m, r, d) + 1));
      break;
    }
    case 0x06: case 0x07: {
      const uint8_t ri = Rn(m, r, op & 1);
      write_ind(m, ri, static_cast<uint8_t>(read_ind(m, ri) + 1));
      break;
    }
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: ++Rn(m, r, op & 7); break;
    case 0x14: --acc(m); break;
    case 0x15: {
      const uint8_t d = fetch(m, r);
      write_dir(m, r, d, static_cast<uint8_t>(read_latch(m, r, d) - 1));
      break;
    }
    case 0x16: case 0x17: {
      const uint8_t ri = Rn(m, r, op & 1);
      write_ind(m, ri, static_cast<uint8_t>(read_ind(m, ri) - 1));
      break;
    }
    case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x1F: --Rn(m, r, op & 7); break;
    case 0x10: {  // JBC bit,rel
      const uint8_t bit = fetch(m, r);
      const uint8_t rel = fetch(m, r);
      if (get_bit_latch(m, r, bit)) {
        put_bit(m, r, bit, false);
        jump_rel(r, rel);
      }
      break;
    }
    case 0x20: case 0x30: {  // JB, JNB
      const uint8_t bit = fetch(m, r);
      const uint8_t rel = fetch(m, r);
      if (get_bit(m, r, bit) == (op == 0x20)) jump_rel(r, rel);
      break;
    }
    case 0x40: case 0x50: {  // JC, JNC
      const uint8_t rel = fetch(m, r);
      if (static_cast<bool>(carry(m)) == (op == 0x40)) jump_rel(r, rel);
      break;
    }
    case 0x60: case 0x70: {  // JZ, JNZ
      const uint8_t rel = fetch(m, r);
      if ((acc(m) == 0) == (op == 0x60)) jump_rel(r, rel);
      break;
    }
    case 0x80: {  // SJMP
      const uint8_t rel = fetch(m, r);
      jump_rel(r, rel);
      if (rel == 0xFE) ask(m, kSelfJump);
      break;
    }
    case 0x24: add(m, fetch(m, r), 0); break;
    case 0x25: add(m, read_dir(m, r, fetch(m, r)), 0); break;
    case 0x26: case 0x27: add(m, read_ind(m, Rn(m, r, op & 1)), 0); break;
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F: add(m, Rn(m, r, op & 7), 0); break;
    case 0x34: add(m, fetch(m, r), carry(m)); break;
    case 0x35: add(m, read_dir(m, r, fetch(m, r)), carry(m)); break;
    case 0x36: case 0x37: add(m, read_ind(m, Rn(m, r, op & 1)), carry(m)); break;
    case 0x38: case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x3F: add(m, Rn(m, r, op & 7), carry(m)); break;
    case 0x94: subb(m, fetch(m, r)); break;
    case 0x95: subb(m, read_dir(m, r, fetch(m, r))); break;
    case 0x96: case 0x97: subb(m, read_ind(m, Rn(m, r, op & 1))); break;
    case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0x9F: subb(m, Rn(m, r, op & 7)); break;

#define KASM51_LOGIC(base, OP)                                                               \
  case base + 2: {                                                                           \
    const uint8_t d = fetch(m, r);                                                              \
    write_dir(m, r, d, static_cast<uint8_t>(read_latch(m, r, d) OP acc(m)));                       \
    break;                                                                                   \
  }                                                                                          \
  case base + 3: {                                                                           \
    const uint8_t d = fetch(m, r);                                                              \
    const uint8_t v = fetch(m, r);                                                              \
    write_dir(m, r, d, static_cast<uint8_t>(read_latch(m, r, d) OP v));                            \
    break;                                                                                   \
  }                                                                                          \
  case base + 4: acc(m) = static_cast<uint8_t>(acc(m) OP fetch(m, r)); break;                   \
  case base + 5: acc(m) = static_cast<uint8_t>(acc(m) OP read_dir(m, r, fetch(m, r))); break;      \
  case base + 6: case base + 7: acc(m) = static_cast<uint8_t>(acc(m) OP read_ind(m, Rn(m, r, op & 1))); break; \
  case base + 8: case base + 9: case base + 10: case base + 11: case base + 12: case base + 13: \
  case base + 14: case base + 15: acc(m) = static_cast<uint8_t>(acc(m) OP Rn(m, r, op & 7)); break;
      KASM51_LOGIC(0x40, |)
      KASM51_LOGIC(0x50, &)
      KASM51_LOGIC(0x60, ^)
#undef KASM51_LOGIC

    case 0x72: { const uint8_t b = fetch(m, r); if (get_bit(m, r, b)) set_cy(m, true); break; }   // ORL C,bit
    case 0xA0: { const uint8_t b = fetch(m, r); if (!get_bit(m, r, b)) set_cy(m, true); break; }  // ORL C,/bit
    case 0x82: { const uint8_t b = fetch(m, r); if (!get_bit(m, r, b)) set_cy(m, false); break; } // ANL C,bit
    case 0xB0: { const uint8_t b = fetch(m, r); if (get_bit(m, r, b)) set_cy(m, false); break; }  // ANL C,/bit
    case 0x73:  // JMP @A+DPTR
      r.pc = static_cast<uint16_t>((S(m, kDph) << 8 | S(m, kDpl)) + acc(m));
      break;
    case 0x74: acc(m) = fetch(m, r); break;
    case 0x75: {
      const uint8_t d = fetch(m, r);
      write_dir(m, r, d, fetch(m, r));
      break;
    }
    case 0x76: case 0x77: write_ind(m, Rn(m, r, op & 1), fetch(m, r)); break;
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: Rn(m, r, op & 7) = fetch(m, r); break;
    case 0x83: acc(m) = m.code[static_cast<uint16_t>(r.pc + acc(m))]; break;  // MOVC A,@A+PC
    case 0x93: acc(m) = m.code[static_cast<uint16_t>((S(m, kDph) << 8 | S(m, kDpl)) + acc(m))]; break;
    case 0x84: {  // DIV AB
      const uint8_t a = acc(m), b = S(m, kB);
      uint8_t p = psw(m) & static_cast<uint8_t>(~(kCy | kOv));
      if (b == 0) {
        p |= kOv;  // A and B are left as they were
      } else {
        acc(m) = static_cast<uint8_t>(a / b);
        S(m, kB) = static_cast<uint8_t>(a % b);
      }
      psw(m) = p;
      break;
    }
    case 0xA4: {  // MUL AB
      const unsigned r = unsigned{acc(m)} * S(m, kB);
      acc(m) = static_cast<uint8_t>(r);
      S(m, kB) = static_cast<uint8_t>(r >> 8);
      psw(m) = (psw(m) & static_cast<uint8_t>(~(kCy | kOv))) | (r > 0xFF ? kOv : 0);
      break;
    }
    case 0x85: {  // MOV direct,direct: the source's byte first
      const uint8_t src = fetch(m, r);
      const uint8_t dst = fetch(m, r);
      write_dir(m, r, dst, read_dir(m, r, src));
      break;
    }
    case 0x86: case 0x87: {
      const uint8_t d = fetch(m, r);
      write_dir(m, r, d, read_ind(m, Rn(m, r, op & 1)));
      break;
    }
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8E: case 0x8F: {
      const uint8_t d = fetch(m, r);
      write_dir(m, r, d, Rn(m, r, op & 7));
      break;
    }
    case 0x90: {
      S(m, kDph) = fetch(m, r);
      S(m, kDpl) = fetch(m, r);
      break;
    }
    case 0x92: put_bit(m, r, fetch(m, r), carry(m)); break;  // MOV bit,C
    case 0xA2: set_cy(m, get_bit(m, r, fetch(m, r))); break;  // MOV C,bit
    case 0xA3: {  // INC DPTR
      const uint16_t dptr = static_cast<uint16_t>((S(m, kDph) << 8 | S(m, kDpl)) + 1);
      S(m, kDph) = static_cast<uint8_t>(dptr >> 8);
      S(m, kDpl) = static_cast<uint8_t>(dptr);
      break;
    }
    case 0xA6: case 0xA7: write_ind(m, Rn(m, r, op & 1), read_dir(m, r, fetch(m, r))); break;
    case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: {
      const uint8_t v = read_dir(m, r, fetch(m, r));
      Rn(m, r, op & 7) = v;
      break;
    }
    case 0xB2: {  // CPL bit
      const uint8_t b = fetch(m, r);
      put_bit(m, r, b, !get_bit_latch(m, r, b));
      break;
    }
    case 0xB3: psw(m) ^= kCy; break;
    case 0xB4: { const uint8_t v = fetch(m, r); cjne(m, r, acc(m), v); break; }
    case 0xB5: { const uint8_t v = read_dir(m, r, fetch(m, r)); cjne(m, r, acc(m), v); break; }
    case 0xB6: case 0xB7: { const uint8_t v = fetch(m, r); cjne(m, r, read_ind(m, Rn(m, r, op & 1)), v); break; }
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF: {
      const uint8_t v = fetch(m, r);
      cjne(m, r, Rn(m, r, op & 7), v);
      break;
    }
    case 0xC0: {  // PUSH: SP first, then the byte (PUSH SP pushes the new SP)
      const uint8_t d = fetch(m, r);
      S(m, kSp) = static_cast<uint8_t>(S(m, kSp) + 1);
      write_ind(m, S(m, kSp), read_dir(m, r, d));
      break;
    }
    case 0xD0: {  // POP: the byte first, then SP (POP SP leaves the popped byte less one)
      const uint8_t d = fetch(m, r);
      write_dir(m, r, d, read_ind(m, S(m, kSp)));
      S(m, kSp) = static_cast<uint8_t>(S(m, kSp) - 1);
      break;
    }
    case 0xC2: put_bit(m, r, fetch(m, r), false); break;
    case 0xC3: psw(m) &= static_cast<uint8_t>(~kCy); break;
    case 0xC4: acc(m) = static_cast<uint8_t>(acc(m) << 4 | acc(m) >> 4); break;
    case 0xC5: {
      const uint8_t d = fetch(m, r);
      const uint8_t v = read_dir(m, r, d);
      write_dir(m, r, d, acc(m));
      acc(m) = v;
      break;
    }
    case 0xC6: case 0xC7: {
      const uint8_t ri = Rn(m, r, op & 1);
      const uint8_t v = read_ind(m, ri);
      write_ind(m, ri, acc(m));
      acc(m) = v;
      break;
    }
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF: std::swap(acc(m), Rn(m, r, op & 7)); break;
    case 0xD2: put_bit(m, r, fetch(m, r), true); break;
    case 0xD3: psw(m) |= kCy; break;
    case 0xD4: da(m); break;
    case 0xD5: {  // DJNZ direct,rel
      const uint8_t d = fetch(m, r);
      const uint8_t rel = fetch(m, r);
      const uint8_t v = static_cast<uint8_t>(read_latch(m, r, d) - 1);
      write_dir(m, r, d, v);
      if (v != 0) jump_rel(r, rel);
      break;
    }
    case 0xD6: case 0xD7: {  // XCHD A,@Ri
      const uint8_t ri = Rn(m, r, op & 1);
      const uint8_t v = read_ind(m, ri);
      write_ind(m, ri, static_cast<uint8_t>((v & 0xF0) | (acc(m) & 0x0F)));
      acc(m) = static_cast<uint8_t>((acc(m) & 0xF0) | (v & 0x0F));
      break;
    }
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: {
      const uint8_t rel = fetch(m, r);
      if (--Rn(m, r, op & 7) != 0) jump_rel(r, rel);
      break;
    }
    case 0xE0: acc(m) = m.xram[S(m, kDph) << 8 | S(m, kDpl)]; break;
    case 0xE2: case 0xE3: acc(m) = m.xram[S(m, kP2) << 8 | Rn(m, r, op & 1)]; break;
    case 0xF0: case 0xF2: case 0xF3: {
      const unsigned address = op == 0xF0 ? (S(m, kDph) << 8 | S(m, kDpl)) : (S(m, kP2) << 8 | Rn(m, r, op & 1));
      m.xram_write = static_cast<uint16_t>(address);
      m.xram_before = m.xram[address];
      m.xram_written = true;
      m.xram[address] = acc(m);
      break;
    }
    case 0xE4: acc(m) = 0; break;
    case 0xE5: acc(m) = read_dir(m, r, fetch(m, r)); break;
    case 0xE6: case 0xE7: acc(m) = read_ind(m, Rn(m, r, op & 1)); break;
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE: case 0xEF: acc(m) = Rn(m, r, op & 7); break;
    case 0xF4: acc(m) = static_cast<uint8_t>(~acc(m)); break;
    case 0xF5: write_dir(m, r, fetch(m, r), acc(m)); break;
    case 0xF6: case 0xF7: write_ind(m, Rn(m, r, op & 1), acc(m)); break;
    case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFE: case 0xFF: Rn(m, r, op & 7) = acc(m); break;
    default: break;  // A5h: the caller stops before it
  }
}

Stop stop_at(Machine& m, Stop why) {
  m.stop = why;
  m.stop_pc = m.pc;
  return why;
}

// Idle: one machine cycle of the peripherals, and the interrupt that ends
// it. An idle that no interrupt can end with the pins as they are stops,
// unless the pins changed since their last sample (the sample may latch
// an edge on INT0 or INT1) or `waits`: something outside may still change
// them, so the machine idles on.
Stop idle_cycle(Machine& m, bool waits = false) {
  if (serial_busy(m)) advance(m, m.cycles);  // the serial port as it is now
  const bool unsampled = port_pins(m, 3) != m.last_p3 || (chip52(m) && port_pins(m, 1) != m.last_p1);
  if (!waits && !unsampled && !interrupt_can_fire(m)) return stop_at(m, Stop::kIdle);
  const uint8_t polled = requests(m);
  m.cycles += 1;
  tick_to(m, m.cycles);
  take_interrupt(m, polled);
  m.irq_blocked = false;
  return Stop::kNone;
}

// What the instruction at `at` asked of the loop after it: the stops it
// brings, idle, the end of its hold on interrupts.
Stop after_attention(Machine& m, uint16_t at) {
  const uint8_t why = m.attention;
  m.attention = 0;
  m.irq_blocked = false;
  if (why & kPconWritten) {
    if (S(m, kPcon) & kPd) return stop_at(m, Stop::kPowerDown);
    // An interrupt that follows the write of IDL (one already pending)
    // ends the idle as it begins: IDL is clear, and the routine returns to
    // the instruction after the write.
    if (S(m, kPcon) & kIdl) {
      if (m.last.interrupt)
        S(m, kPcon) &= static_cast<uint8_t>(~kIdl);
      else
        m.idle = true;
    }
  }
  if ((why & kSelfJump) && m.pc == at) {
    advance(m, m.cycles);  // the flags and the serial port as they are now
    if (!interrupt_can_fire(m) && m.tx_left == 0 && m.rx_left == 0) return stop_at(m, Stop::kHalt);
  }
  return Stop::kNone;
}

// The rest of an instruction whose cycles something falls due in, that
// wrote an SFR the peripherals see, whose poll found a request, or that
// asks the loop to look (`noticed`): its middle and final cycles, the
// interrupt, the stops it brings. Out of line: most instructions need
// none of it.
struct Finished {
  Stop stop;
  bool noticed;
};
[[gnu::noinline]] Finished finish_instruction(Machine& m, uint16_t at, uint8_t polled, bool ahead) {
  const unsigned n = op_info()[m.code[at]].cycles;
  const uint64_t start = m.cycles - n;
  if (!(ahead && m.cycles < m.next_event) && n > 1) {
    tick_to(m, start + n - 1);
    if (S(m, kIe) & 0x80) polled |= requests(m);
    tick_to(m, start + n);
  }
  if (polled && !m.irq_blocked && (S(m, kIe) & 0x80)) take_interrupt(m, polled);
  if (m.attention) return {after_attention(m, at), true};
  return {Stop::kNone, m.seen};
}

// One instruction and what follows it: the peripherals through its
// cycles, an interrupt, the stops it brings; `noticed` set when the
// instruction asks the loop to look (a stop, idle, a hold on interrupts,
// something a watching outside sees).
//
// The flags are sampled in every machine cycle and polled in the next; the
// poll in an instruction's final cycle decides whether an interrupt follows
// it. So a flag set in that final cycle waits for the end of the next
// instruction. The instruction's reads and writes fall at the end of its
// first cycle: a timer started by it counts from its second cycle on, one
// stopped by it still counts its first. The peripherals are ticked only
// where they fall due (tick_to) or are seen (advance_to_access): until then
// their flags stand still, and the polls find what they found before.
// `kQuiet`: the caller knows that nothing falls due (next_event is
// kNever), so that the instruction is `ahead` from the start, and only a
// next event that an access set sends it the long way; the loop of a
// quiet machine keeps fewer values alive across the opcode's switch,
// which the WebAssembly build runs markedly faster. The caller counts the
// instructions (all but an undefined opcode's).
template <bool kQuiet = false>
[[gnu::always_inline]] inline Stop one_instruction(Machine& m, Regs& r, const std::array<OpInfo, 256>& info,
                                                   bool& noticed) {
  const uint16_t at = r.pc;
  const uint8_t op = m.code[at];
  if (op == 0xA5) {
    m.stop_opcode = op;
    noticed = true;
    spill(m, r);
    return stop_at(m, Stop::kUndefinedOpcode);
  }
  const uint64_t start = r.cycles;
  r.cycles = start + info[op].cycles;
  r.at = at;
  // Nothing falls due within the instruction (`ahead`; while an enabled
  // request waits, the next event is each next cycle, so none does here):
  // unless it writes an SFR the peripherals or the interrupt system see
  // (which brings the peripherals up to its first cycle and has them look
  // for their next event again), its polls find nothing.
  const bool ahead = kQuiet || r.cycles < m.next_event;
  uint8_t polled = 0;
  if (!kQuiet && !ahead) {
    if (S(m, kIe) & 0x80) polled = requests(m);
    tick_to(m, start + 1);  // the peripherals read none of the registers
  }
  execute(m, r, op);
  if (kQuiet ? __builtin_expect(m.next_event == kNever, 1) : __builtin_expect(ahead & (r.cycles < m.next_event), 1))
    return Stop::kNone;
  spill(m, r);
  const Finished f = finish_instruction(m, at, polled, ahead);
  reload(m, r);  // an interrupt taken moves PC and the cycles
  // The general loop ends, too, after an interrupt taken (so that only
  // the stretch's first instruction clears last.interrupt), and once
  // nothing falls due any more: the quiet one takes over.
  noticed = f.noticed || (!kQuiet && (r.interrupt || m.next_event == kNever));
  return f.stop;
}

// The end of a call: the peripherals brought up to the core, so that the
// state read back is whole.
void settle_timers(Machine& m) { advance(m, m.cycles); }

void fill_last(Machine& m, const std::array<OpInfo, 256>& info) {
  const uint8_t op = m.code[m.last.address];
  m.last.length = info[op].length;
  m.last.cycles = info[op].cycles;
  for (uint16_t i = 0; i < 3; ++i)
    m.last.bytes[i] = i < m.last.length ? m.code[static_cast<uint16_t>(m.last.address + i)] : 0;
}

}  // namespace

uint8_t opcode_cycles(uint8_t opcode) { return op_info()[opcode].cycles; }
uint8_t opcode_length(uint8_t opcode) { return op_info()[opcode].length; }

void reset(Machine& m, Chip chip) {
  m.chip = chip;
  m.pc = 0;
  m.iram.fill(0);
  m.sfr.fill(0);
  S(m, kP0) = S(m, kP1) = S(m, kP2) = S(m, kP3) = 0xFF;
  S(m, kSp) = 0x07;
  std::fill(m.xram.begin(), m.xram.end(), uint8_t{0});
  m.cycles = 0;
  m.instructions = 0;
  m.serial_out.clear();
  m.serial_sent = 0;
  m.serial_in.clear();
  m.serial_in_next = 0;
  m.serial_source = nullptr;
  m.serial_lost = 0;
  m.serial_received = 0;
  m.stop = Stop::kNone;
  m.stop_pc = 0;
  m.stop_opcode = 0;
  m.last = LastInstruction{};
  m.sbuf_in = 0;
  m.in_service = 0;
  m.irq_blocked = false;
  m.idle = false;
  m.pins_dirty = true;
  m.last_p1 = port_pins(m, 1);
  m.last_p3 = port_pins(m, 3);
  m.tx_left = m.rx_left = m.rx_rest = 0;
  m.xram_written = false;
  m.attention = 0;
  m.seen = false;
  m.synced = 0;
  update_ticking(m);
}

void clear_code(Machine& m) {
  std::fill(m.code.begin(), m.code.end(), uint8_t{0xFF});
}

void load(Machine& m, uint16_t address, std::span<const uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) m.code[static_cast<uint16_t>(address + i)] = bytes[i];
}

namespace {

// step() of an instruction without a trace (record_changes off) when the
// machine is neither idle nor powered down, the last instruction's table
// given: the same machine, `last` and stop as step() leaves, without its
// copies for the changes. A run with a step hook runs its instructions
// through it in the loop itself, without the call to step_until.
[[gnu::always_inline]] inline Stop hooked_step(Machine& m, const std::array<OpInfo, 256>& info) {
  m.last.interrupt = false;
  m.last.changes.clear();
  bool noticed = false;
  Regs r = regs_of(m);
  const Stop why = one_instruction(m, r, info, noticed);
  spill(m, r);
  if (why != Stop::kUndefinedOpcode) {
    ++m.instructions;
    fill_last(m, info);
  }
  settle_timers(m);
  psw_read(m);
  m.stop = why;
  if (why == Stop::kNone) m.stop_pc = m.pc;
  return why;
}

// step(), its idle ending by `idle_end` cycles at the latest.
Stop step_until(Machine& m, uint64_t idle_end, bool idle_waits = false) {
  const auto& info = op_info();
  if (S(m, kPcon) & kPd) return stop_at(m, Stop::kPowerDown);
  if (!m.record_changes && !m.idle) return hooked_step(m, info);
  std::array<uint8_t, 256> iram_before;
  std::array<uint8_t, 128> sfr_before;
  if (m.record_changes) {
    iram_before = m.iram;
    sfr_before = m.sfr;
    m.xram_written = false;
    m.iram_written = 0;
  }
  m.last.interrupt = false;
  m.last.changes.clear();
  Stop why = Stop::kNone;
  if (m.idle) {
    // Idle until an interrupt ends it.
    while (m.idle && why == Stop::kNone && m.cycles < idle_end) why = idle_cycle(m, idle_waits);
    m.last.length = 0;  // no instruction ran
  } else {
    bool noticed = false;
    Regs r = regs_of(m);
    why = one_instruction(m, r, info, noticed);
    spill(m, r);
    if (why != Stop::kUndefinedOpcode) {
      ++m.instructions;
      fill_last(m, info);
    }
  }
  settle_timers(m);
  psw_read(m);
  if (m.record_changes) {
    // Internal RAM changed only where it was written, and in the registers.
    for (uint32_t written = m.iram_written | 0x0Fu; written != 0; written &= written - 1) {
      const std::size_t word = 8 * static_cast<std::size_t>(std::countr_zero(written));
      for_each_difference(iram_before.data() + word, m.iram.data() + word, 8, [&](std::size_t i) {
        m.last.changes.push_back(
            Change{Space::kIram, static_cast<uint16_t>(word + i), iram_before[word + i], m.iram[word + i]});
      });
    }
    for_each_difference(sfr_before.data(), m.sfr.data(), 128, [&](std::size_t i) {
      m.last.changes.push_back(Change{Space::kSfr, static_cast<uint16_t>(0x80 + i), sfr_before[i], m.sfr[i]});
    });
    if (m.xram_written && m.xram[m.xram_write] != m.xram_before)
      m.last.changes.push_back(Change{Space::kXram, m.xram_write, m.xram_before, m.xram[m.xram_write]});
  }
  m.stop = why;
  if (why == Stop::kNone) m.stop_pc = m.pc;
  return why;
}

}  // namespace

void idle_until(Machine& m, uint64_t cycle) {
  while (m.idle && m.cycles < cycle && idle_cycle(m, true) == Stop::kNone) {
  }
  settle_timers(m);
  psw_read(m);
}

Stop step(Machine& m) {
  return step_until(m, m.cycles + (uint64_t{1} << 24));  // an idle step: 2^24 cycles at most
}

Stop run(Machine& m, const RunLimits& limits) { return run(m, limits, nullptr); }

namespace {

// The most machine cycles one turn of the run's loop adds: the longest
// instruction (MUL and DIV) and the entry of an interrupt after it.
constexpr uint64_t kMostCyclesATurn = 4 + 2;

// Instructions back to back until `end`, until `left` instructions are
// spent (counted down), at a breakpoint or after an instruction that asks
// the loop to look. While nothing falls due (next_event kNever), the quiet
// loop; it ends after an instruction that has the peripherals look for
// their next event again, and the general loop ends when they find none
// after an instruction that took the long way, so that the next turn of
// the loop around takes the one that fits.
//
// PC and the cycles stay in locals for the whole stretch (Regs), and the
// limits are looked at in batches: as many instructions as can neither
// spend `left` nor reach `end` (at most kMostCyclesATurn cycles each)
// run with one count, and the limits are looked at after each batch.
// The instructions of a batch: at least one, and none past the end (a
// watched run's end may have come already: the outside's next event).
[[gnu::always_inline]] inline uint64_t batch_of(uint64_t cycles, uint64_t to_go, uint64_t end) {
  return cycles < end ? std::min(to_go, (end - cycles - 1) / kMostCyclesATurn + 1) : 1;
}

// (`kBreaking`: breakpoints are set; a loop of its own, so that the run
// without them keeps no register for them.)
template <bool kBreaking>
[[gnu::always_inline]] inline Stop plain_stretch(Machine& m, const std::array<OpInfo, 256>& info,
                                                 const std::vector<uint64_t>& breaks, uint64_t& left,
                                                 const uint64_t end) {
  const uint64_t* const breaking = breaks.data();
  bool noticed = false;
  bool more = true;
  Stop why = Stop::kNone;
  Regs r = regs_of(m);
  uint64_t to_go = left;
  const uint64_t instructions_before = m.instructions;
  const auto at_break = [breaking](uint16_t pc) { return kBreaking && ((breaking[pc >> 6] >> (pc & 63)) & 1); };
  r.interrupt = false;  // the stretch ends after an interrupt taken
  if (m.next_event == kNever) {
    do {
      uint64_t batch = batch_of(r.cycles, to_go, end);
      to_go -= batch;
      do {
        why = one_instruction<true>(m, r, info, noticed);
        more = !noticed && m.next_event == kNever && !at_break(r.pc);
      } while (--batch != 0 && more);
      to_go += batch;
    } while (more && to_go != 0 && r.cycles < end);
  } else {
    do {
      uint64_t batch = batch_of(r.cycles, to_go, end);
      to_go -= batch;
      do {
        why = one_instruction(m, r, info, noticed);
        more = !noticed && !at_break(r.pc);
      } while (--batch != 0 && more);
      to_go += batch;
    } while (more && to_go != 0 && r.cycles < end);
  }
  spill(m, r);
  // Every instruction counted but an undefined opcode's, which ends the
  // stretch.
  m.instructions = instructions_before + (left - to_go) - (why == Stop::kUndefinedOpcode ? 1 : 0);
  left = to_go;
  return why;
}

[[gnu::always_inline]] inline Stop plain_stretch(Machine& m, const std::array<OpInfo, 256>& info,
                                                 const std::vector<uint64_t>& breaks, uint64_t& left,
                                                 const uint64_t end) {
  return breaks.empty() ? plain_stretch<false>(m, info, breaks, left, end)
                        : plain_stretch<true>(m, info, breaks, left, end);
}

// The outside told of what the machine did up to now (the last
// instruction began at `began`), the machine brought up to its cycle first.
[[gnu::noinline]] void tell_outside(Machine& m, const std::function<uint64_t(Machine&, uint64_t)>& outside,
                                    uint64_t& outside_at, uint64_t began) {
  m.seen = false;
  settle_timers(m);
  outside_at = outside(m, began);
}

// The plain run with something outside on the pins: the stretch ends at
// the outside's next event too, and behind an instruction it sees
// (m.seen); the outside hears of the last instruction, as a hook would
// (not of one that did not run, nor of the write that powered down). A
// jump to itself that no interrupt can leave now runs on while interrupts
// are on and the outside has an event to come or has just changed the
// pins (a button pressed later may raise the interrupt). Its own copy of
// the loops, so that the plain run's stay as they are.
[[gnu::noinline]] Stop watched_stretch(Machine& m, const std::array<OpInfo, 256>& info,
                                       const std::vector<uint64_t>& breaks, uint64_t& left, const uint64_t cycle_end,
                                       const std::function<uint64_t(Machine&, uint64_t)>& outside,
                                       uint64_t& outside_at) {
  const Stop why = plain_stretch(m, info, breaks, left, std::min(cycle_end, outside_at));
  bool moved = false;
  if ((m.seen || m.cycles >= outside_at) && why != Stop::kUndefinedOpcode && why != Stop::kPowerDown) {
    const std::array<uint8_t, 4> drive = m.pin_drive;
    tell_outside(m, outside, outside_at, m.cycles - info[m.code[m.last.address]].cycles - (m.last.interrupt ? 2u : 0u));
    moved = m.pin_drive != drive;
  }
  if (why == Stop::kHalt && (S(m, kIe) & 0x80) && (moved || outside_at != kNever)) return Stop::kNone;
  return why;
}

// The run's loop, over one stretch of a run: until `cycle_end`, until
// `left_io` instructions are spent (it counts them down), at a breakpoint
// (but for the run's first instruction, while `first_io` holds) or at a
// stop of the machine; an idle spell that a trace hears as one step ends
// at `idle_end` at the latest. (Its own function, so that the pauses
// between stretches leave the loop's code as it is.)
//
// With something outside on the pins (`outside`, m.watched) the plain run
// ends its stretches of instructions where the outside sees or changes
// something as well: behind an instruction that wrote a port latch or
// SBUF or received a character (m.seen), and at the outside's next event
// (`outside_at`); the outside is told there, and the run goes on. An idle
// spell runs as a step, as for a hook, and the outside hears its end.
// (`kWatched`: m.watched, a loop of its own, so that the plain run's stays
// as it was.)
template <bool kWatched>
[[gnu::noinline]] Stop run_loop(Machine& m, const std::vector<uint64_t>& breaks, uint64_t& left_io,
                                const uint64_t cycle_end, const uint64_t idle_end, bool& first_io,
                                const std::function<void(const Machine&)>& on_step,
                                const std::function<uint64_t(Machine&, uint64_t)>& outside, uint64_t& outside_at) {
  const auto& info = op_info();
  uint64_t left = left_io;
  bool first = first_io;
  Stop why = Stop::kNone;
  while (why == Stop::kNone) {
    if (S(m, kPcon) & kPd) {
      why = stop_at(m, Stop::kPowerDown);
    } else if (m.cycles >= cycle_end) {
      why = stop_at(m, Stop::kCycles);
    } else if (m.idle && (m.record_changes || on_step || kWatched)) {
      // A trace hears the interrupt that ends the idle as a step of its own.
      // Watched, the spell ends at the outside's next event at the latest
      // (idling on until then: its change of the pins may end it), and the
      // outside is told there.
      const uint64_t began = m.cycles;
      // A hook hears each instruction, but not the outside's next event:
      // that is asked afresh before the spell.
      const bool hooked_outside = !kWatched && on_step && outside;
      if (hooked_outside) outside_at = outside(m, began);
      why = step_until(m, std::min(idle_end, outside_at), outside_at != kNever);
      if (why == Stop::kNone) {
        if (!m.idle) {
          if (on_step)
            on_step(m);
          else if (kWatched)
            tell_outside(m, outside, outside_at, began);
        } else if (m.cycles >= outside_at) {
          if (kWatched)
            tell_outside(m, outside, outside_at, began);
          else if (hooked_outside)
            outside_at = outside(m, began);
        }
      }
    } else if (m.idle) {
      why = idle_cycle(m);
    } else if (left == 0) {
      why = stop_at(m, Stop::kSteps);
    } else if (!first && !breaks.empty() && ((breaks[m.pc >> 6] >> (m.pc & 63)) & 1)) {
      why = stop_at(m, Stop::kBreakpoint);
    } else if (m.record_changes) {
      first = false;
      --left;
      why = step_until(m, cycle_end);
      if (on_step && why != Stop::kUndefinedOpcode && why != Stop::kPowerDown) on_step(m);
    } else if (on_step) {
      // A hooked instruction without a trace (power down was looked at above).
      first = false;
      --left;
      why = hooked_step(m, info);
      if (why != Stop::kUndefinedOpcode && why != Stop::kPowerDown) on_step(m);
    } else {
      // The plain run: instructions back to back for as long as none of
      // the cases above can arise (power down only ever comes as a stop).
      first = false;
      if constexpr (kWatched)
        why = watched_stretch(m, info, breaks, left, cycle_end, outside, outside_at);
      else
        why = plain_stretch(m, info, breaks, left, cycle_end);
    }
  }
  left_io = left;
  first_io = first;
  return why;
}

}  // namespace

Stop run(Machine& m, const RunLimits& limits, const std::function<void(const Machine&)>& on_step) {
  std::vector<uint64_t> breaks;
  if (!limits.breakpoints.empty()) {
    breaks.assign(1024, 0);
    for (uint16_t b : limits.breakpoints) breaks[b >> 6] |= uint64_t{1} << (b & 63);
  }
  uint64_t left = limits.max_instructions ? limits.max_instructions : (uint64_t{1} << 32);
  const uint64_t cycle_end = limits.max_cycles ? m.cycles + limits.max_cycles : ~uint64_t{0};
  const bool pausing = limits.pause_cycles != 0 && limits.pause;
  // Something outside on the pins, where neither a hook nor the changes
  // of each instruction make the run go step by step.
  m.watched = limits.outside && !on_step && !m.record_changes;
  if (!m.watched) m.seen = false;
  // A character received in an idle spell at the end of the last run: the
  // outside hears of it behind this run's first instruction.
  if (m.watched && m.seen) m.next_event = 0;
  uint64_t outside_at = m.watched || (on_step && limits.outside) ? limits.outside_at : kNever;
  bool first = true;
  m.last.changes.clear();
  Stop why;
  for (;;) {
    // In stretches when the run pauses: each ends at a pause, or at the end.
    const uint64_t stretch_end = pausing ? std::min(cycle_end, m.cycles + limits.pause_cycles) : cycle_end;
    why = m.watched ? run_loop<true>(m, breaks, left, stretch_end, cycle_end, first, on_step, limits.outside, outside_at)
                    : run_loop<false>(m, breaks, left, stretch_end, cycle_end, first, on_step, limits.outside, outside_at);
    if (why != Stop::kCycles || m.cycles >= cycle_end) break;
    limits.pause(m);
  }
  m.watched = false;
  if (m.instructions > 0 && !m.record_changes && !on_step) fill_last(m, op_info());
  settle_timers(m);
  psw_read(m);
  m.stop = why;
  return why;
}

std::string stop_message(const Machine& m) {
  char at[16];
  std::snprintf(at, sizeof at, "%04Xh", static_cast<unsigned>(m.stop_pc));
  switch (m.stop) {
    case Stop::kNone: return std::string("ready at ") + at;
    case Stop::kSteps: return std::string("instruction limit at ") + at;
    case Stop::kCycles: return std::string("cycle limit at ") + at;
    case Stop::kBreakpoint: return std::string("breakpoint at ") + at;
    case Stop::kUndefinedOpcode: return std::string("undefined opcode A5h at ") + at;
    case Stop::kIdle: return std::string("idle at ") + at;
    case Stop::kPowerDown: return std::string("power down at ") + at;
    case Stop::kHalt: return std::string("halted at ") + at;
  }
  return at;
}

}  // namespace kasm51::sim
