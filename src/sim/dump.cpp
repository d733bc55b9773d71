// dump: the lines of the state in their fixed order.
#include "sim/dump.h"

#include <cstdio>
#include <string_view>

namespace kasm51::sim {

namespace {

struct Named {
  std::string_view name;
  uint8_t address;
};

// Table order is output order: 21 entries, printed as lines of 8, 8 and 5.
constexpr Named kDumpSfrs[] = {
    {"P0", 0x80},  {"SP", 0x81},  {"DPL", 0x82}, {"DPH", 0x83}, {"PCON", 0x87}, {"TCON", 0x88},
    {"TMOD", 0x89}, {"TL0", 0x8A}, {"TL1", 0x8B}, {"TH0", 0x8C}, {"TH1", 0x8D},  {"P1", 0x90},
    {"SCON", 0x98}, {"SBUF", 0x99}, {"P2", 0xA0}, {"IE", 0xA8},  {"P3", 0xB0},   {"IP", 0xB8},
    {"PSW", 0xD0}, {"ACC", 0xE0}, {"B", 0xF0},
};
constexpr Named kDumpSfrs8052[] = {
    {"T2CON", 0xC8}, {"RCAP2L", 0xCA}, {"RCAP2H", 0xCB}, {"TL2", 0xCC}, {"TH2", 0xCD},
};

void append(std::string& out, const char* format, unsigned a) {
  // The format must take exactly one unsigned; the longest text here, " dptr=FFFFh\n", fits
  // easily.
  char buf[32];
  std::snprintf(buf, sizeof buf, format, a);
  out += buf;
}

// An SFR as a dump shows it: ports their latches, SBUF the receive buffer.
uint8_t shown(const Machine& m, uint8_t address) {
  // The mask ignores bits 4 and 5, so 80h, 90h, A0h and B0h match. With latch FFh and drive 0Fh
  // this gives FFh, where read_direct would give 0Fh.
  if ((address & 0xCF) == 0x80) return m.sfr[address - 0x80];
  return read_direct(m, address);
}

}  // namespace

std::string time_us(uint64_t cycles, uint64_t clock_hz) {
  // A zero clock counts as 12 MHz, which avoids dividing by zero and makes a cycle one
  // microsecond.
  if (clock_hz == 0) clock_hz = 12000000;
  // Nanoseconds, rounded: 12 oscillator periods a machine cycle.
  const unsigned __int128 periods = static_cast<unsigned __int128>(cycles) * 12;
  // Adding half the divisor rounds to nearest: one cycle at 11059200 Hz is 1085 ns, printed as
  // 1.085. The product needs 128 bits, since 64 would overflow after about 1.5 billion cycles.
  const uint64_t ns = static_cast<uint64_t>((periods * 1000000000u + clock_hz / 2) / clock_hz);
  const uint64_t milli = ns;  // thousandths of a microsecond
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llu.%03llu", static_cast<unsigned long long>(milli / 1000),
                static_cast<unsigned long long>(milli % 1000));
  return buf;
}

// Timer counts and the parity bit are read as stored. step() and run() bring both up to date
// before returning, so a dump taken after either is current.
std::string dump(const Machine& m, uint64_t clock_hz) {
  std::string out = "stop: " + stop_message(m) + "\n";
  const uint8_t psw = m.sfr[0xD0 - 0x80];
  const unsigned dptr = m.sfr[0x83 - 0x80] << 8 | m.sfr[0x82 - 0x80];
  append(out, "pc=%04Xh", m.pc);
  append(out, " a=%02Xh", m.sfr[0xE0 - 0x80]);
  append(out, " b=%02Xh", m.sfr[0xF0 - 0x80]);
  append(out, " psw=%02Xh", psw);
  append(out, " sp=%02Xh", m.sfr[0x81 - 0x80]);
  append(out, " dptr=%04Xh\n", dptr);
  append(out, "cy=%u", psw >> 7);
  append(out, " ac=%u", (psw >> 6) & 1);
  append(out, " f0=%u", (psw >> 5) & 1);
  append(out, " rs1=%u", (psw >> 4) & 1);
  append(out, " rs0=%u", (psw >> 3) & 1);
  append(out, " ov=%u", (psw >> 2) & 1);
  append(out, " p=%u\n", psw & 1);
  // RS1 and RS0 read as one number: PSW 10h gives bank 2, whose registers reg() finds at 10h to
  // 17h.
  append(out, "bank=%u", (psw >> 3) & 3);
  for (int r = 0; r < 8; ++r) {
    append(out, " r%u", static_cast<unsigned>(r));
    append(out, "=%02Xh", reg(m, r));
  }
  out += "\n";
  out += "cycles=" + std::to_string(m.cycles) + " instructions=" + std::to_string(m.instructions) +
         " time=" + time_us(m.cycles, clock_hz) + "us clock=" + std::to_string(clock_hz) + "Hz\n";
  out += "iram:\n";
  // Only the 8052 has the upper 128 bytes; for the other chip write_ind drops writes there.
  const unsigned rows = m.chip == Chip::k8052 ? 16 : 8;
  for (unsigned row = 0; row < rows; ++row) {
    append(out, "%02X:", row * 16);
    for (unsigned i = 0; i < 16; ++i) append(out, " %02X", m.iram[row * 16 + i]);
    out += "\n";
  }
  out += "sfr:\n";
  auto line = [&](const Named* begin, const Named* end) {
    int in_line = 0;
    for (const Named* n = begin; n != end; ++n) {
      if (in_line) out += " ";
      out += n->name;
      append(out, "=%02Xh", shown(m, n->address));
      // The second test ends a short last line; resetting in_line keeps the next one from starting
      // with a space.
      if (++in_line == 8 || n + 1 == end) {
        out += "\n";
        in_line = 0;
      }
    }
  };
  line(std::begin(kDumpSfrs), std::end(kDumpSfrs));
  if (m.chip == Chip::k8052) line(std::begin(kDumpSfrs8052), std::end(kDumpSfrs8052));
  out += "pins:";
  for (int p = 0; p < 4; ++p) {
    append(out, " P%u", static_cast<unsigned>(p));
    append(out, "=%02Xh", port_pins(m, p));
  }
  out += "\n";
  // The count rises when SBUF is written, so a byte still being shifted out is included.
  out += "serial: " + std::to_string(m.serial_sent) + (m.serial_sent == 1 ? " byte sent\n" : " bytes sent\n");
  return out;
}

}  // namespace kasm51::sim
