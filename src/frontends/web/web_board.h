// The board in the page: the parts on the pins of the page's machine (the
// default board or a board file's text), attached to its session through
// board::BoardLink in one place (attach_board), made afresh after each
// load or reset (which detach it), with the stimulus of a run and the keys
// and buttons the page presses; and the board as data for the page: its
// parts and their pins, what the eye sees now, and the read-outs that
// kasm51-sim --dump and --expect give. Plain C++ over src/board/, so the
// native test suite checks it too; web_api.cpp hands it to the worker.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/machine_link.h"
#include "board/stimulus.h"
#include "web_analyzer.h"
#include "web_sim.h"

namespace kasm51::web {

// The board of one of the page's machines.
struct PageBoard {
  std::string text;  // "default", a board file's text, or empty: no board
  double clock_hz = 12e6;  // the machine's crystal, unless the file sets clock_hz
  std::vector<board::Stimulus> stimulus;  // from the machine's reset
  std::optional<board::Board> board;
  std::optional<board::BoardLink> link;
};

// Reads `text` ("default" or a board file's text; empty: no board) at a
// crystal of `clock_hz` and attaches it to the session's machine as it is
// now, with no stimulus. Returns "" or the fault as the board file's
// reader gives it, "LINE: reason" (the board is then none).
std::string set_board(SimSession& session, PageBoard& board, std::string_view text, double clock_hz);

// The board made afresh from its text, its stimulus scheduled from the
// machine's reset, and attached: after the session's load or reset, both
// of which detach it. Nothing without a board.
void attach_board(SimSession& session, PageBoard& board);

// What is on the machine's pins, decided here alone: the page's board
// (whose link also feeds the analyzer's recording), else the analyzer's
// own link while it records, else nothing. After each load and reset of
// the session, which detach whatever was attached.
void attach_pins(SimSession& session, PageBoard& board, PinRecorder& analyzer);

// The page's board's link, when a board is on the pins.
inline board::BoardLink* board_link(PageBoard& board) { return board.link ? &*board.link : nullptr; }

// The stimulus of a run, as kasm51-sim's --at takes it: an item a line
// ("5ms:press=5", "12000c:P3.2=0"), times from the machine's reset,
// scheduled on the board now. False, with the item at fault and why in
// `error`, when an item is bad or names a key the board does not have
// (nothing is then scheduled).
bool set_stimulus(SimSession& session, PageBoard& board, std::string_view lines, std::string& error);

// A key of the keypad ("5") or a button or switch by its pin ("P3.2")
// pressed (or released) from the page, at the machine's cycle now. False,
// and why in `error`, for a key the board does not have or no board.
bool press_key(SimSession& session, PageBoard& board, std::string_view key, bool down, std::string& error);

// The parts and their pins, as JSON: [{"name", "type", "pins": [[ROLE,
// PIN], ...]}, ...] in the board file's order (empty without a board).
std::string board_parts(const PageBoard& board);

// What the eye sees now, as JSON, for the page to draw: {"cycle", "parts":
// [...], "notes", "lastNotes"}; each part with its name and type and, by
// type: leds "lit" (bits) and "count"; buttons and switches "pins" and
// "closed"; seg7 "digits" (the segments seen on each, bit 0 = a ... bit 7
// = dp) and "text"; lcd "columns", "lines", "on", "codes" (each line's
// character codes as shown), "cursor" ([line, column] or null), "blink",
// "cgram" (64 bytes), "tall", "busy"; keypad "keys", "columns" and
// "pressed"; motor "speed" (per cent, reverse below 0); buzzer "pitch"
// (Hz). "notes": how many the parts noted (the LCD's lost writes), and the
// last few of them as {"cycle", "part", "text"}.
std::string board_view(const PageBoard& board);

// The read-outs as kasm51-sim --dump gives them, as JSON: each part with
// one, by its name (an LCD as its lines, digits as their text, LEDs,
// contacts, motor and buzzer as numbers), and "faults": the notes, each
// {"cycle", "part", "text"}. "null" without a board.
std::string board_readouts(const PageBoard& board);

}  // namespace kasm51::web
