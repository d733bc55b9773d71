// The board file: a TOML file (read with toml++) naming the board's parts,
// their options and their pins, read into a Board; and the default board,
// the common school wiring, as such a file built in. A file with a fault
// (bad TOML, an unknown part or key, a bad pin name, a pin two parts
// drive) is refused with its line and the reason. Reads text only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"

namespace kasm51::board {

struct BoardError {
  std::string file;
  int64_t line = 0;  // 0: the file as a whole
  std::string reason;
  // "FILE:LINE: REASON".
  std::string message() const;
};

// Reads a board file's text (named `file` in a fault). The machine's
// clock, for the parts' times, is `clock_hz` unless the file sets
// clock_hz itself (or `clock_fixed`: the machine's clock holds over the
// file's). On a fault nothing, and the fault in `error`.
std::optional<Board> read_board(std::string_view text, std::string_view file, BoardError& error,
                                double clock_hz = 12e6, bool clock_fixed = false);

// The default board's file, as the README shows it.
std::string_view default_board_text();
// The default board itself, at the machine's clock `clock_hz`.
Board default_board(double clock_hz = 12e6);

}  // namespace kasm51::board
