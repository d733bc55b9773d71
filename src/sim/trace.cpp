// trace_line and changes_text.
#include "sim/trace.h"

#include <cstdio>

#include "isa/disassemble.h"
#include "isa/sfr_names.h"

namespace kasm51::sim {

namespace {

// Pads with zeros to at least `digits` and never cuts a larger value: 5 with two digits gives 05h.
void append_hex(std::string& out, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*Xh", digits, value);
  out += buf;
}

}  // namespace

std::string changes_text(const Machine& m) {
  std::string out;
  // The bank bits of PSW, left in place, are already the address of R0: RS1 alone gives 10h. PSW
  // is read as the instruction left it, so a change of bank affects the names.
  const unsigned bank = m.sfr[0xD0 - 0x80] & 0x18;
  for (const Change& c : m.last.changes) {
    if (!out.empty()) out += ' ';
    switch (c.space) {
      case Space::kIram:
        if (c.address >= bank && c.address < bank + 8) {
          out += 'R';
          out += static_cast<char>('0' + (c.address - bank));
        } else {
          out += "iram[";
          append_hex(out, c.address, 2);
          out += ']';
        }
        break;
      case Space::kSfr: {
        const uint8_t a = static_cast<uint8_t>(c.address);
        // E0h is shown as A whatever the table calls it; the chip is passed on because the 8052
        // has further SFRs.
        const std::string_view name = a == 0xE0 ? std::string_view("A") : isa::sfr_name(a, m.chip == Chip::k8052);
        if (name.empty()) {
          out += "sfr[";
          append_hex(out, c.address, 2);
          out += ']';
        } else {
          out += name;
        }
        break;
      }
      case Space::kXram:
        out += "xram[";
        append_hex(out, c.address, 4);
        out += ']';
        break;
    }
    out += '=';
    append_hex(out, c.after, 2);
  }
  if (m.last.interrupt) {
    if (!out.empty()) out += ' ';
    out += "interrupt ";
    append_hex(out, m.last.vector, 4);
  }
  return out;
}

std::string trace_line(const Machine& m, std::string_view text) {
  std::string out;
  const LastInstruction& last = m.last;
  // A length of 0 means that no instruction was executed; changes or an interrupt are still
  // appended below.
  if (last.length == 0) {
    out = "idle";
  } else {
    append_hex(out, last.address, 4);
    out += "  ";
    std::string bytes;
    for (unsigned i = 0; i < last.length; ++i) {
      char buf[4];
      std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", last.bytes[i]);
      bytes += buf;
    }
    // Three bytes take 8 characters, so 10 keeps the next column aligned with a gap.
    bytes.resize(10, ' ');
    out += bytes;
    std::string shown(text);
    if (shown.empty()) {
      shown = isa::disassemble(last.address, std::span<const uint8_t>(last.bytes.data(), last.length),
                               m.chip == Chip::k8052)
                  .text;
    }
    // The size is tested first because resize would cut a longer text.
    if (shown.size() < 24) shown.resize(24, ' ');
    out += shown;
  }
  // Without changes the line ends in padding, which is trimmed below.
  const std::string changes = changes_text(m);
  if (!changes.empty()) {
    out += "  ";
    out += changes;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace kasm51::sim
