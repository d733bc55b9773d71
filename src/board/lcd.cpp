#include "board/lcd.h"

#include <cstdio>

namespace kasm51::board {

namespace {

// The instructions by their highest set bit, with their execution times
// in microseconds at 270 kHz.
struct Instruction {
  uint8_t top;  // the instruction's highest set bit
  const char* name;
  double us;
};
constexpr Instruction kInstructions[] = {
    {0x01, "clear display", 1520}, {0x02, "return home", 1520},
    {0x04, "entry mode set", 37},  {0x08, "display on/off control", 37},
    {0x10, "cursor or display shift", 37}, {0x20, "function set", 37},
    {0x40, "set CGRAM address", 37}, {0x80, "set DDRAM address", 37},
};
constexpr double kDataUs = 37;
constexpr double kPowerOnUs = 10000;

const Instruction* instruction_of(uint8_t byte) {
  const Instruction* found = nullptr;
  for (const Instruction& i : kInstructions) {
    if (byte & i.top) found = &i;
  }
  return found;  // nothing for 00h, which the controller ignores
}

std::string hex_byte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "%s%02Xh", byte >= 0xA0 ? "0" : "", byte);
  return text;
}

char shown_char(uint8_t code) { return code >= 0x20 && code <= 0x7D ? static_cast<char>(code) : '?'; }

}  // namespace

std::string lcd_instruction_name(bool rs, uint8_t byte) {
  if (rs) {
    const char c = shown_char(byte);
    return hex_byte(byte) + " (data" + (c == '?' ? std::string{} : std::string(" '") + c + "'") + ")";
  }
  const Instruction* i = instruction_of(byte);
  return hex_byte(byte) + " (" + (i ? i->name : "no instruction") + ")";
}

Lcd::Lcd(std::string name, LcdOptions options) : Part(std::move(name)), options_(std::move(options)) {
  ddram_.fill(0x20);
  busy_until_ = cycles_in(kPowerOnUs * 1e-6, options_.clock_hz);
  busy_with_ = "the reset at power-on";
}

uint64_t Lcd::execution_cycles(bool rs, uint8_t byte) const {
  const Instruction* i = rs ? nullptr : instruction_of(byte);
  if (!rs && !i) return 0;
  return cycles_in((i ? i->us : kDataUs) * 1e-6, options_.clock_hz);
}

void Lcd::set_busy(bool rs, uint8_t byte, uint64_t cycle) {
  const uint64_t cycles = execution_cycles(rs, byte);
  if (cycles == 0) return;
  busy_until_ = cycle + cycles;
  busy_with_ = lcd_instruction_name(rs, byte) + " from cycle " + std::to_string(cycle);
}

std::size_t Lcd::ddram_index(uint8_t address) const {
  if (!two_lines_) return (address & 0x7F) % 80;
  return ((address & 0x40) ? 40 : 0) + (address & 0x3F) % 40;
}

void Lcd::move_counter(bool up) {
  if (in_cgram_) {
    ac_ = static_cast<uint8_t>((ac_ + (up ? 1 : 63)) & 0x3F);
  } else if (two_lines_) {
    // 00h-27h and 40h-67h, each line running on into the other.
    if (up) {
      ac_ = ac_ == 0x27 ? 0x40 : ac_ == 0x67 ? 0x00 : static_cast<uint8_t>((ac_ + 1) & 0x7F);
    } else {
      ac_ = ac_ == 0x00 ? 0x67 : ac_ == 0x40 ? 0x27 : static_cast<uint8_t>((ac_ - 1) & 0x7F);
    }
  } else {
    ac_ = up ? (ac_ >= 0x4F ? 0 : static_cast<uint8_t>(ac_ + 1)) : (ac_ == 0 ? 0x4F : static_cast<uint8_t>(ac_ - 1));
  }
}

void Lcd::take(bool rs, uint8_t byte, uint64_t cycle, std::vector<Note>& notes) {
  if (busy(cycle)) {
    notes.push_back({cycle, name(),
                     lcd_instruction_name(rs, byte) + " written at cycle " + std::to_string(cycle) +
                         " is lost: the controller is busy until cycle " + std::to_string(busy_until_) +
                         " with " + busy_with_});
    return;
  }
  if (rs) {
    if (in_cgram_) {
      cgram_[ac_ & 0x3F] = byte & 0x1F;
    } else {
      ddram_[ddram_index(ac_)] = byte;
      if (shift_on_write_) shift_ += increment_ ? 1 : -1;
    }
    move_counter(increment_);
  } else if (byte & 0x80) {
    ac_ = byte & 0x7F;
    in_cgram_ = false;
  } else if (byte & 0x40) {
    ac_ = byte & 0x3F;
    in_cgram_ = true;
  } else if (byte & 0x20) {
    eight_bit_ = byte & 0x10;
    two_lines_ = byte & 0x08;
    tall_font_ = byte & 0x04;
    low_nibble_ = false;
  } else if (byte & 0x10) {
    const bool right = byte & 0x04;
    if (byte & 0x08) {
      shift_ += right ? -1 : 1;
    } else {
      move_counter(right);
    }
  } else if (byte & 0x08) {
    display_ = byte & 0x04;
    cursor_ = byte & 0x02;
    blink_ = byte & 0x01;
  } else if (byte & 0x04) {
    increment_ = byte & 0x02;
    shift_on_write_ = byte & 0x01;
  } else if (byte & 0x02) {
    ac_ = 0;
    in_cgram_ = false;
    shift_ = 0;
  } else if (byte & 0x01) {
    ddram_.fill(0x20);
    ac_ = 0;
    in_cgram_ = false;
    shift_ = 0;
    increment_ = true;
  }
  const int span = two_lines_ ? 40 : 80;
  shift_ = ((shift_ % span) + span) % span;
  set_busy(rs, byte, cycle);
}

uint8_t Lcd::read_byte(uint64_t cycle) const {
  if (!rs_) return static_cast<uint8_t>((busy(cycle) ? 0x80 : 0) | (ac_ & 0x7F));
  return in_cgram_ ? cgram_[ac_ & 0x3F] : ddram_[ddram_index(ac_)];
}

void Lcd::finish_read(uint64_t cycle, std::vector<Note>& notes) {
  if (!rs_) return;  // the busy flag and address: no time, no change
  if (busy(cycle)) {
    notes.push_back({cycle, name(),
                     "a data read at cycle " + std::to_string(cycle) +
                         " is lost: the controller is busy until cycle " + std::to_string(busy_until_) +
                         " with " + busy_with_});
    return;
  }
  move_counter(increment_);
  set_busy(true, 0, cycle);
}

void Lcd::on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>& notes) {
  const bool e = level(latch, options_.e);
  if (e == e_) return;
  e_ = e;
  if (e) {
    rose_ = true;
    rs_ = level(latch, options_.rs);
    rw_ = options_.rw && level(latch, *options_.rw);
    return;
  }
  if (!rose_) return;  // E was high from reset: no transfer ends here
  const bool four_wires = options_.data.size() == 4;
  const bool nibbles = !eight_bit_;
  if (rw_) {
    // 4-bit: the read ends with its second nibble.
    if (nibbles) low_nibble_ = !low_nibble_;
    if (!nibbles || !low_nibble_) finish_read(cycle, notes);
    return;
  }
  uint8_t byte = 0;
  for (std::size_t i = 0; i < options_.data.size(); ++i) {
    if (level(latch, options_.data[i])) byte |= 1u << (i + (four_wires ? 4 : 0));
  }
  if (!nibbles) {
    take(rs_, byte, cycle, notes);  // 8-bit: D0-D3 read low where not wired
  } else if (!low_nibble_) {
    high_nibble_ = byte & 0xF0;
    low_nibble_ = true;
  } else {
    low_nibble_ = false;
    take(rs_, static_cast<uint8_t>(high_nibble_ | (byte >> 4)), cycle, notes);
  }
}

void Lcd::pull(Ports& drive, uint64_t cycle) const {
  if (!e_ || !rw_ || !rose_) return;
  const uint8_t byte = read_byte(cycle);
  const bool four_wires = options_.data.size() == 4;
  // 4-bit: the high nibble first, on D4-D7.
  uint8_t out = byte;
  if (!eight_bit_ && low_nibble_) out = static_cast<uint8_t>(byte << 4);
  for (std::size_t i = 0; i < options_.data.size(); ++i) {
    const std::size_t bit = i + (four_wires ? 4 : 0);
    if (!eight_bit_ && bit < 4) continue;  // 4-bit: D0-D3 are left open
    if (!((out >> bit) & 1)) pull_low(drive, options_.data[i]);
  }
}

uint64_t Lcd::next_change(uint64_t cycle) const {
  // A busy flag being read changes when the instruction ends.
  if (e_ && rw_ && rose_ && !rs_ && busy(cycle)) return busy_until_;
  return kNever;
}

std::vector<uint8_t> Lcd::codes(int line) const {
  std::vector<uint8_t> shown(static_cast<std::size_t>(options_.columns), 0x20);
  if (!display_ || line < 0 || line >= options_.lines) return shown;
  if (!two_lines_ && line > 0) return shown;
  // 20 x 4: lines 3 and 4 go on from lines 1 and 2 in DDRAM.
  const int row = line % 2;
  const int from = line >= 2 ? options_.columns : 0;
  for (int c = 0; c < options_.columns; ++c) {
    const int at = from + c + shift_;
    shown[static_cast<std::size_t>(c)] =
        two_lines_ ? ddram_[static_cast<std::size_t>(row * 40 + at % 40)] : ddram_[static_cast<std::size_t>(at % 80)];
  }
  return shown;
}

std::optional<std::pair<int, int>> Lcd::cursor_place() const {
  if (!display_ || (!cursor_ && !blink_) || in_cgram_) return std::nullopt;
  const std::size_t at = ddram_index(ac_);
  const int lines = two_lines_ ? options_.lines : 1;
  // The glass place whose DDRAM cell codes() shows is the counter's.
  for (int line = 0; line < lines; ++line) {
    const int row = line % 2;
    const int from = line >= 2 ? options_.columns : 0;
    for (int c = 0; c < options_.columns; ++c) {
      const int shown = from + c + shift_;
      const auto cell = static_cast<std::size_t>(two_lines_ ? row * 40 + shown % 40 : shown % 80);
      if (cell == at) return std::pair{line, c};
    }
  }
  return std::nullopt;
}

std::string Lcd::text(int line) const {
  std::string shown;
  for (uint8_t code : codes(line)) shown += shown_char(code);
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

std::string Lcd::glass() const {
  std::string all;
  for (int line = 0; line < options_.lines; ++line) {
    if (line > 0) all += '\n';
    all += text(line);
  }
  while (!all.empty() && all.back() == '\n') all.pop_back();
  return all;
}

}  // namespace kasm51::board
