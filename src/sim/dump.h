// The final state as kasm51-sim --dump prints it: a stable text of the
// registers and flags, internal RAM in rows of 16, the SFRs by name, the
// cycles and the time at a clock, the pins and the serial line.
#pragma once

#include <cstdint>
#include <string>

#include "sim/machine.h"

namespace kasm51::sim {

// The dump of the machine's state; times at `clock_hz` (12 periods a cycle).
std::string dump(const Machine& m, uint64_t clock_hz);

// Microseconds of `cycles` machine cycles at `clock_hz`, three decimals.
std::string time_us(uint64_t cycles, uint64_t clock_hz);

}  // namespace kasm51::sim
