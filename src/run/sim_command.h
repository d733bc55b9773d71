// The kasm51-sim command: its options, reading the program, the run with
// its stops, the serial line, the trace, the dump and the expectations.
// The options are data (SimOptions) that any front end can fill.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace kasm51 {

// The text that --help prints.
extern const char kSimUsage[];

// The bound of a run that names neither --steps nor --cycles.
inline constexpr uint64_t kDefaultCycleBound = 100000000;

struct PinDrive {
  int port = 0;
  uint8_t mask = 0;   // the pins set
  uint8_t value = 0;  // their drive
};

struct SimOptions {
  bool help = false, version = false;
  std::string program;
  uint64_t steps = 0, cycles = 0;  // 0: not given
  std::vector<std::string> breaks;  // --until and --break: addresses or labels
  std::string serial_out, serial_in;  // empty: standard output / nothing
  // The receive line: --serial-gap (idle bit times between characters),
  // --serial-wait (the sender waits for RI), --serial-9bit (the input as
  // two bytes a character: the byte, then its ninth bit).
  uint32_t serial_gap = 0;
  bool serial_wait = false, serial_9bit = false;
  std::vector<PinDrive> pins;
  uint64_t clock_hz = 12000000;
  sim::Chip chip = sim::Chip::k8051;
  bool dump = false, trace = false;
  std::vector<std::string> expects;
};

// Reads the arguments after the program name. Returns false, with the
// fault in `error`, on an unknown option, a missing or bad value, or no
// PROGRAM or more than one.
bool parse_sim_options(const std::vector<std::string>& args, SimOptions& options, std::string& error);

// A clock as written: 12000000, 11.0592MHz, 32768Hz, 4kHz. False for
// anything else or 0.
bool read_clock(const std::string& text, uint64_t& hz);

// Runs kasm51-sim: the trace, the serial bytes (unless --serial-out), the
// dump go to `out`; messages to `err`; --serial-in - reads `in`. Returns
// the exit status: 0, 1 for an error or a failed expectation, 2 for a run
// stopped by the default bound.
int run_sim_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    std::istream& in);

}  // namespace kasm51
