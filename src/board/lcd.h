// A character LCD with the common 44780-type controller: 16 x 2 or 20 x 4
// characters, the 8-bit or the 4-bit interface (D4-D7 only), the whole
// instruction set, data writes and reads of DDRAM and CGRAM, the busy
// flag and the address counter. The controller latches a write on E's
// falling edge and drives the data pins while E is high for a read; each
// instruction keeps it busy for its execution time, and a write while it
// is busy is lost, as on the chip: the part notes each one (cycle, the
// instruction lost, the one still running). Reads the latches, drives
// the data pins during reads.
//
// Execution times from Hitachi's HD44780U datasheet (Table 6, at the
// controller's usual oscillator of 270 kHz): 1.52 ms for clear display
// and return home, 37 us for every other instruction and for a data
// write or read; the internal reset keeps the controller busy for 10 ms
// after power-on (its section "Reset Function").
#pragma once

#include <array>
#include <optional>
#include <utility>

#include "board/part.h"

namespace kasm51::board {

struct LcdOptions {
  Pin rs, e;
  std::optional<Pin> rw;  // none: R/W tied low, the program only writes
  std::vector<Pin> data;  // D0-D7, or D4-D7 for the 4-bit interface
  int columns = 16, lines = 2;  // 16 x 2 or 20 x 4
  double clock_hz = 12e6;       // the machine's clock, for the execution times
};

class Lcd : public Part {
 public:
  Lcd(std::string name, LcdOptions options);
  void on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>& notes) override;
  void pull(Ports& drive, uint64_t cycle) const override;
  uint64_t next_change(uint64_t cycle) const override;

  const LcdOptions& options() const { return options_; }
  int columns() const { return options_.columns; }
  int lines() const { return options_.lines; }
  // The character codes the glass shows on line `line` (0 the top), a
  // blank for each when the display is off or the line is not driven
  // (one-line mode shows only the first).
  std::vector<uint8_t> codes(int line) const;
  // Where on the glass the cursor (or the blinking block) stands: its
  // line and column, or nothing when both are off, the display is off,
  // the address counter points into CGRAM or at a place not in view.
  std::optional<std::pair<int, int>> cursor_place() const;
  // The same as text: codes 20h-7Dh as ASCII, any other as "?", trailing
  // blanks dropped.
  std::string text(int line) const;
  // The whole glass: its lines as text joined by a line feed, trailing
  // empty lines dropped.
  std::string glass() const;

  bool busy(uint64_t cycle) const { return cycle < busy_until_; }
  uint8_t address_counter() const { return ac_; }
  bool display_on() const { return display_; }
  bool cursor_on() const { return cursor_; }
  bool blink_on() const { return blink_; }
  bool two_lines() const { return two_lines_; }
  bool tall_font() const { return tall_font_; }  // 5 x 10 dots
  bool eight_bit() const { return eight_bit_; }
  int display_shift() const { return shift_; }
  const std::array<uint8_t, 80>& ddram() const { return ddram_; }
  const std::array<uint8_t, 64>& cgram() const { return cgram_; }

  // The execution time of an instruction (rs false) or a data transfer,
  // in machine cycles at the machine's clock.
  uint64_t execution_cycles(bool rs, uint8_t byte) const;

 private:
  // One byte, as the controller takes it: executes it, or notes it lost.
  void take(bool rs, uint8_t byte, uint64_t cycle, std::vector<Note>& notes);
  void finish_read(uint64_t cycle, std::vector<Note>& notes);
  // The byte a read gives now.
  uint8_t read_byte(uint64_t cycle) const;
  std::size_t ddram_index(uint8_t address) const;
  // The address counter one step on (or back).
  void move_counter(bool up);
  void set_busy(bool rs, uint8_t byte, uint64_t cycle);

  LcdOptions options_;
  std::array<uint8_t, 80> ddram_{};
  std::array<uint8_t, 64> cgram_{};
  uint8_t ac_ = 0;
  bool in_cgram_ = false;   // the address counter points into CGRAM
  int shift_ = 0;           // the display shift, positions to the left
  bool increment_ = true, shift_on_write_ = false;
  bool display_ = false, cursor_ = false, blink_ = false;
  bool eight_bit_ = true, two_lines_ = false, tall_font_ = false;
  // The interface.
  bool e_ = true;             // E's level as last seen
  bool rose_ = false;         // E rose since the program started writing
  bool rs_ = false, rw_ = false;  // sampled on E's rising edge
  bool low_nibble_ = false;   // 4-bit: the next transfer is the low nibble
  uint8_t high_nibble_ = 0;
  // Busy: until which cycle, and with what.
  uint64_t busy_until_ = 0;
  std::string busy_with_;
};

// "01h (clear display)", "41h (data 'A')": an instruction or a data byte
// as a note names it.
std::string lcd_instruction_name(bool rs, uint8_t byte);

}  // namespace kasm51::board
