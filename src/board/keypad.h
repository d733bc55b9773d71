// A matrix keypad (4 x 3 or 4 x 4): a pressed key connects its row line
// to its column line. The program drives the rows and reads the columns
// through the port's pull-ups; any line joined through pressed keys to a
// line the program holds low reads low, so three keys at the corners of
// a rectangle show the fourth as pressed too (ghosting), as on the board.
// Reads the latches, drives the rows and columns.
#pragma once

#include "board/part.h"

namespace kasm51::board {

class Keypad : public Part {
 public:
  // `keys`: one character per key, row by row.
  Keypad(std::string name, std::vector<Pin> rows, std::vector<Pin> columns, std::string keys);
  void on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>& notes) override;
  void pull(Ports& drive, uint64_t cycle) const override;

  const std::string& keys() const { return keys_; }
  const std::vector<Pin>& rows() const { return rows_; }
  const std::vector<Pin>& columns() const { return columns_; }
  // Presses or releases the key `key` (a character of `keys`); false when
  // it is none.
  bool set(char key, bool pressed);
  bool pressed(std::size_t index) const { return pressed_[index]; }

 private:
  std::vector<Pin> rows_, columns_;
  std::string keys_;
  std::vector<bool> pressed_;
  Ports latch_ = kReleased;
};

}  // namespace kasm51::board
