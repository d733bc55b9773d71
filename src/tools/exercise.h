// An exercise a teacher hands out: its TOML file read into an Exercise
// (the task, the starter code, the limits, the tests), and the expressions
// in braces that a test's texts hold, read with the names drawn for it.
// Reads the file's text only; the files beside it (the starter code, a
// board file) come through a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "sim/machine.h"
#include "tools/sim_command.h"
#include "tools/sim_expect.h"

namespace kasm51 {

// A name drawn for a test from a range of whole numbers, lo..hi.
struct RandomName {
  std::string name;
  int64_t lo = 0, hi = 0;
};

// The name of a board whose text the exercise file holds itself.
inline constexpr char kInlineBoard[] = "(its own board)";

struct ExerciseTest {
  std::string name;
  int points = 1;
  bool hidden = false;           // run by the grader only
  std::vector<RandomName> random;
  std::string setup;             // assignments, before braces are read
  std::string until;             // a label or an address; empty: until the machine stops by itself
  uint64_t cycles = 0;           // the budget of machine cycles
  std::string expect;            // --expect items, before braces are read
  std::string serial_in;         // bytes for the serial receiver, before braces are read
  std::vector<PinDrive> pins;    // the outside drive of pins and ports
  std::vector<std::string> at;   // stimulus over time (5ms:press=5), before braces are read
  int line = 0;                  // where the test starts in the file
};

struct Exercise {
  std::string file;        // the name it was read under
  std::string title, task;
  std::string starter;     // the starter code's text
  std::string starter_file;  // the file it came from, beside the exercise; empty when given inline
  sim::Chip chip = sim::Chip::k8051;
  uint64_t clock_hz = 12000000;
  uint64_t max_code_bytes = 0;        // 0: no limit
  std::vector<std::string> forbidden; // mnemonics, lower case
  std::vector<std::string> labels;    // names the submission must define
  // The board on the pins: "default", a board file beside the exercise,
  // or none (empty). A test's stimulus without a board goes on the pins
  // of a board without parts.
  // (kInlineBoard when the exercise holds the board file's text itself.)
  std::string board;
  std::string board_text;  // the board file's text; empty for the default board
  std::vector<ExerciseTest> tests;

  // Whether a test runs with a board attached.
  bool on_board() const;
};

// The cycle budget of a test that names none.
inline constexpr uint64_t kDefaultTestCycles = 1000000;

// Reads a file beside the exercise (the starter code): false, with the
// reason, when it cannot be read.
using ReadBeside = std::function<bool(const std::string& name, std::string& text, std::string& reason)>;

// Reads the exercise file `name` whose text is `text`. On a fault returns
// false with "NAME:LINE: reason" in `error`.
bool read_exercise(const std::string& name, std::string_view text, const ReadBeside& read_beside,
                   Exercise& exercise, std::string& error);

// A new board for one test of `exercise` (the default board, the board
// file's, or one without parts), at the exercise's clock: nothing when the
// exercise runs without one. The file was read when the exercise was, so
// this cannot fail.
std::optional<board::Board> exercise_board(const Exercise& exercise);

// The stimulus of a test with its braces read, checked against `board`.
// False, with the fault in `error`, for an item that is no stimulus or
// names a key or pin the board has not.
bool schedule_stimulus(const std::vector<std::string>& at, const std::map<std::string, int64_t>& names,
                       board::Board& board, std::string& error);

// The value of an expression over `names`: numbers as the assembler
// writes them, the names, + - * / % & | ^ << >> ~ and parentheses, with
// C's precedence. False, with the fault in `error`, for anything else or
// a division by zero.
bool evaluate_expression(std::string_view text, const std::map<std::string, int64_t>& names, int64_t& value,
                         std::string& error);

// `text` with each {EXPRESSION} replaced by its value in decimal, and {{
// and }} by a brace. False,
// with the fault in `error`, for a brace not closed, a bad expression or a
// negative value.
bool expand_braces(std::string_view text, const std::map<std::string, int64_t>& names, std::string& out,
                   std::string& error);

// The assignments of a test's setup: --expect items with = only, naming
// registers, SFRs, bits, DPTR, PC, iram[], xram[] or code[]. False, with
// the fault in `error`, for anything else.
bool parse_setup(std::string_view text, sim::Chip chip, std::vector<ExpectItem>& items, std::string& error);

// The items of a test's expect: none for a blank text (a test that asks
// only that the run reach its label), else as parse_expect reads them,
// the read-outs of `board` (when not null) among them.
bool parse_expect_items(std::string_view text, sim::Chip chip, std::vector<ExpectItem>& items, std::string& error,
                        const board::Board* board = nullptr);

// The names of a test drawn from `seed`: the same seed, the same values,
// on every machine.
std::map<std::string, int64_t> draw_names(const std::vector<RandomName>& random, uint64_t seed);

}  // namespace kasm51
