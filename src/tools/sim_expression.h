// The debugger's expressions: one small language over a machine's state
// and a program's names, for a debugger's conditions, watches, hovers and
// writes. Reads the machine (read-only) and, for an assignment, writes it
// through the session; holds no state of its own.
//
// Operands: numbers as the assembler writes them (37h, 55, 0101b); the
// built-in names of kasm51-sim --expect (A, B, PSW, SP, DPTR, PC, R0-R7,
// CY, any SFR or bit, P1.0, ACC.7, cycles, instructions); @R0 and @R1;
// iram[E], xram[E], code[E]; a bit of a byte, 20h.1 or TCON.4; the
// program's labels (their address) and DATA names (the byte they name).
// Operators, loosest first: || && | ^ & (== !=) (< <= > >=) (<< >>)
// (+ -) (* / %), then the unary - ~ !, and ( ). Names are case-insensitive;
// values are 64-bit signed, comparisons give 0 or 1.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sim/session.h"
#include "tools/sim_expect.h"

namespace kasm51 {

// A program's own names, upper case (SimProgram::labels and ::data).
struct ProgramNames {
  const std::map<std::string, uint16_t>* labels = nullptr;
  const std::map<std::string, uint16_t>* data = nullptr;
};

struct ExpressionValue {
  int64_t value = 0;
  // The place the expression names when it is one operand that can be
  // written (a register, a byte, a bit, DPTR, PC, a DATA name): where
  // setVariable writes and a data breakpoint watches.
  std::optional<StatePlace> place;
};

// Evaluates `text` against the machine. On a fault returns false and says
// why in `error` ("unknown name 'FOO'", "division by zero").
bool evaluate_expression(std::string_view text, const sim::Machine& m, const ProgramNames& names,
                         ExpressionValue& result, std::string& error);

// The same, and `PLACE = EXPRESSION` writes the value to the place (a = 5,
// iram[30h] = iram[31h] + 1, cy = 1), through the session; `result` is
// then the value written.
bool assign_expression(std::string_view text, sim::Session& session, const ProgramNames& names,
                       ExpressionValue& result, std::string& error);

// Writes `value` to `place` through the session: a port's latch, a bit
// of its byte, both bytes of DPTR. Refuses a value out of the place's
// range and the counts.
bool write_place(sim::Session& session, const StatePlace& place, int64_t value, std::string& error);

}  // namespace kasm51
