// The board on a machine's pins, for a session to call: runs the machine
// instruction by instruction, tells the board each change of a port
// latch at the cycle the write falls on (the end of the instruction's
// first machine cycle), lets the board's time pass, and sets the pins'
// outside drive to what the parts pull low before each instruction. The
// serial bytes and the pins go to a VCD trace when one is given. Writes
// the machine's pin drive; the board's state is the board's.
#pragma once

#include "board/board.h"
#include "board/vcd.h"
#include "sim/machine.h"

namespace kasm51::board {

// As sim::run, with the board on the pins (and every pin's level in
// `trace`, when not null). The board should start with the machine, both
// at reset.
sim::Stop run_on_board(sim::Machine& m, Board& board, const sim::RunLimits& limits, VcdTrace* trace = nullptr);

}  // namespace kasm51::board
