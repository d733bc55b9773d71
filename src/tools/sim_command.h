// The kasm51-sim command: its options, reading the program, the run with
// its stops, the serial line, the trace, the dump and the expectations.
// The options are data (SimOptions) that any front end can fill, checked
// here once for all of them (stops, pins, numbers, the default bound);
// start_session sets a sim::Session up from them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "board/stimulus.h"
#include "sim/machine.h"
#include "sim/session.h"
#include "tools/sim_program.h"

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
  bool clock_given = false;  // --clock named: it holds over a board file's clock_hz
  bool dump = false, trace = false;
  std::vector<std::string> expects;
  std::string board;                    // --board: a board file, or "default"
  std::vector<board::Stimulus> stimulus;  // --at and --stimulus, in the order given
  std::vector<std::string> stimulus_files;  // --stimulus
  std::string vcd;                      // --vcd: the pins over time
};

// Reads the arguments after the program name. Returns false, with the
// fault in `error`, on an unknown option, a missing or bad value, or no
// PROGRAM or more than one.
bool parse_sim_options(const std::vector<std::string>& args, SimOptions& options, std::string& error);

// --pin P3.2=0 (`whole_port` false) and --port P1=0F0h: the port, the
// pins set and their drive. False for anything else.
bool read_pin(const std::string& text, bool whole_port, PinDrive& pin);

// A stop of --until or --break: an address (a number as the assembler
// writes it, up to 0FFFFh) or a label of a source, kept under its first 8
// characters as the assembler keeps it. False, with the fault in `error`,
// for anything else.
bool resolve_stop(const std::string& text, const SimProgram& program, uint16_t& address, std::string& error);

// The session set up as the options ask: the program loaded on the chip,
// the pins driven; `request` holds the limits (the default bound when
// neither steps nor cycles are given) and the breakpoints resolved. False,
// with the fault in `error`, for a stop that is no address or label.
bool start_session(const SimOptions& options, const SimProgram& program, sim::Session& session,
                   sim::RunRequest& request, std::string& error);

// The options of a run of the page's window.kasm51.simulate, checked as
// the command's are: "NAME VALUE" lines, NAME one of steps, cycles, until,
// breakpoint (any number of them), pin (P3.2=0 for a pin, P1=0F0h for a
// port) and chip (8051 or 8052); numbers as the assembler writes them.
// Each stop is resolved against `program` here (for its message) and kept
// as its address in breaks for start_session. False, with "NAME: why" in
// `error`, for anything else.
bool parse_simulate_options(std::string_view lines, const SimProgram& program, SimOptions& options,
                            std::string& error);

// An address as the stop messages write it: 0123h.
std::string address_text(uint16_t address);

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
