// The expectations of kasm51-sim --expect: items NAME=VALUE, NAME<=VALUE
// and NAME>=VALUE, or serial="TEXT", checked against a machine's state.
// Names are case-insensitive: A B PSW SP DPTR PC R0-R7 CY AC OV F0, any
// SFR or bit by its built-in name (P1, TMOD, TR0, P1.0, ACC.7), iram[ADDR],
// xram[ADDR], code[ADDR], cycles, instructions. Values and addresses are
// numbers as the assembler writes them (37h, 55, 0101b). With a board,
// its read-outs too: lcd="TEXT", lcd.line1="TEXT", seg="12.34", leds=0F0h,
// motor>=50 (a minus sign for a number below 0), checked at the run's end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "sim/machine.h"

namespace kasm51 {

struct ExpectItem {
  enum class What : uint8_t { kByte, kBit, kDptr, kPc, kIram, kXram, kCode, kCycles, kInstructions, kSerial, kRegister, kBoard };
  enum class Compare : uint8_t { kEqual, kAtMost, kAtLeast };
  std::string text;  // the item as written
  What what = What::kByte;
  Compare compare = Compare::kEqual;
  uint16_t address = 0;  // a direct address, a bit, a memory address or a register number
  uint64_t value = 0;
  std::string serial;  // kSerial, and kBoard's text
  // kBoard: the read-out's name, and its text (in `serial`) or number.
  std::string board_name;
  bool board_text = false;
  int64_t board_value = 0;
};

// Reads a number as the assembler writes it (decimal, hex with h, binary
// with b; any case) into `value`, wider than 16 bits if need be. Returns
// false for anything else.
bool read_sim_number(std::string_view text, uint64_t& value);

// Whether the text is such a number, but one above 64 bits, which
// read_sim_number refuses.
bool number_too_large(std::string_view text);

// The text between double quotes with the escapes \n \r \t \\ \" \xHH
// read (serial="TEXT"); false when it is not quoted or an escape is bad.
bool read_quoted(std::string_view quoted, std::string& out);

// Parses the items of one --expect text (separated by blanks; a serial
// text in double quotes may hold blanks and the escapes \n \r \t \\ \"
// \xHH). On a fault returns false and says which item in `error`.
// A name none of the machine's is a board item when `board` has a
// read-out of that name.
bool parse_expect(std::string_view text, sim::Chip chip, std::vector<ExpectItem>& items, std::string& error,
                  const board::Board* board = nullptr);

// The items that do not hold, each as "ITEM (found VALUE)"; the board
// items against `board`.
std::vector<std::string> failed_expectations(const sim::Machine& m, const std::vector<ExpectItem>& items,
                                             const board::Board* board = nullptr);

// The board's state as --dump shows it: each part's read-out as an item
// of --expect would name it (lcd.line1="HELLO", seg="12.34", leds=0F0h,
// motor=50), a line each, then the parts' notes ("note at CYCLE: PART:
// TEXT").
std::string board_dump(const board::Board& board);

// A place of the machine's state that an item or an expression names:
// a direct address, a bit, DPTR, PC, a register of the current bank, a
// byte of a memory, a count; `limit` is the largest value it holds.
struct StatePlace {
  ExpectItem::What what = ExpectItem::What::kByte;
  uint16_t address = 0;
  uint64_t limit = 0xFF;
};

// The place a name gives: dptr, pc, cycles, instructions, R0-R7, iram[N],
// xram[N], code[N] (N a number), a bit or an SFR by its built-in name.
// Returns false when the name is none of these.
bool place_by_name(std::string_view name, sim::Chip chip, StatePlace& place);
// What a place holds now (a port: its latch).
uint64_t read_place(const sim::Machine& m, const StatePlace& place);

// A direct address or bit by its built-in name (upper or lower case), or
// P1.0 and ACC.7 for a bit of a bit-addressable SFR. Returns false when
// the name is none.
bool sfr_by_name(std::string_view name, sim::Chip chip, uint8_t& address);
bool bit_by_name(std::string_view name, sim::Chip chip, uint8_t& bit);

}  // namespace kasm51
