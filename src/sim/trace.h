// The line kasm51-sim --trace prints for each instruction: its address,
// its bytes, the instruction as written and what it changed.
#pragma once

#include <string>
#include <string_view>

#include "sim/machine.h"

namespace kasm51::sim {

// What the last instruction changed, as "A=12h R0=05h iram[30h]=01h
// xram[1234h]=77h", the registers of the current bank by their names and
// the SFRs by theirs; an interrupt taken after it as "interrupt 000Bh".
// Needs Machine::record_changes.
std::string changes_text(const Machine& m);

// "0100h  74 12     MOV A,#12h                A=12h PSW=01h": the last
// instruction with `text` (empty: disassembled from code memory).
std::string trace_line(const Machine& m, std::string_view text);

}  // namespace kasm51::sim
