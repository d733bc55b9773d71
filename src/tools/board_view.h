// The board as a front end opens and shows it: "default" or a board
// file read into a Board, and its read-outs listed part by part (the
// LCD's lines and the writes it lost, the digits as the eye sees them,
// the LEDs, the motor, the buzzer, the contacts) for a debugger's
// variables. Reads the board file and the board; writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/board.h"

namespace kasm51 {

// The default board ("default") or the board file `name`, at the clock
// `clock_hz` unless the file sets its own (or `clock_fixed`). The file's
// text is kept in `text` (empty for the default board), so that the same
// board can be made again (make_board) without reading the file twice.
// Nothing, with "FILE:LINE: reason" or "FILE: reason" in `error`, for a
// file that cannot be read or has a fault.
std::optional<board::Board> open_board(const std::string& name, double clock_hz, bool clock_fixed, std::string& text,
                                       std::string& error);
// The board again, from power-on: the default board when `text` is empty,
// else the board file's text as open_board read it.
std::optional<board::Board> make_board(const std::string& name, const std::string& text, double clock_hz);

// One read-out: its name as --expect names it (lcd.line1, seg, leds,
// motor), its text or number, and how the number reads best.
struct BoardReading {
  std::string name;
  bool is_text = false;
  std::string text;   // the text, or the number already written (0F0h, 50%, 440 Hz)
  int64_t number = 0;
};

// Every part's read-outs in the board's order: an LCD's lines and
// "NAME.lost", the count of writes it lost while busy (its last note in
// the text after the count); the rest by their names.
std::vector<BoardReading> board_readings(const board::Board& board);

}  // namespace kasm51
