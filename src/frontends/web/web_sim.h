// The program running in the web page: one simulated machine loaded with
// an assembled object file, run in bounded slices so that the page's
// worker can answer between them, and its state as flat bytes for
// JavaScript. Plain C++, so the native test suite checks it too;
// web_api.cpp hands it to the worker.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hex/object_image.h"
#include "sim/machine.h"

namespace kasm51::web {

struct SimSession {
  sim::Machine machine;
  sim::Chip chip = sim::Chip::k8051;
  hex::ObjectImage image;  // what reset loads again
  std::array<uint8_t, 4> drive{0xFF, 0xFF, 0xFF, 0xFF};  // outside drive of P0..P3, kept across resets
};

// Reads `object` (an object file's text) and starts the machine on it
// from reset. Returns "" or why the object file was refused (the machine
// is then left reset and empty).
std::string load_program(SimSession& session, std::string_view object,
                         sim::Chip chip = sim::Chip::k8051);

// Reset, the image loaded again, the outside drive of the pins kept.
void reset_program(SimSession& session);

// What the serial port has sent since the last take, handed out and
// dropped from the machine: the page shows it as it comes, and a program
// that sends without end would otherwise keep every byte it ever sent in
// the module's memory. The count of bytes sent (state::kSerialOut) goes on.
std::string take_serial(SimSession& session);

// Sets the outside drive of one port; kept across resets.
void drive_port(SimSession& session, int port, uint8_t drive);

// One slice of a run: at most `max_instructions` and `max_cycles` (0: no
// limit) counted from this call, stopping before a breakpoint. The first
// slice of a run (`leave_breakpoint`) runs the instruction at PC even at
// a breakpoint, as sim::run does at its start, so that a run goes on from
// where a breakpoint stopped it; a slice that goes on with a run stops at
// once at a breakpoint, so that a run in slices stops where one sim::run
// stops. With `return_to` >= 0 the slice also stops once the call at the
// run's start returned: PC at `return_to` with SP at `return_sp` (Step
// over).
struct Slice {
  uint64_t max_instructions = 0;
  uint64_t max_cycles = 0;
  std::vector<uint16_t> breakpoints;
  bool leave_breakpoint = false;
  int32_t return_to = -1;
  uint8_t return_sp = 0;
};
sim::Stop run_slice(SimSession& session, const Slice& slice);

// The address behind the instruction at PC when it is ACALL or LCALL, else
// -1: where Step over stops.
int32_t call_return(const sim::Machine& m);

// The machine's state as the worker hands it to the page: little-endian
// fields at these offsets, then the internal RAM and the SFRs.
namespace state {
inline constexpr std::size_t kPc = 0;            // uint16
inline constexpr std::size_t kStop = 2;          // uint8: sim::Stop
inline constexpr std::size_t kChip = 3;          // uint8: 0 8051, 1 8052
inline constexpr std::size_t kSerialOut = 4;     // uint32: bytes sent since the reset (taken ones too)
inline constexpr std::size_t kCycles = 8;        // uint64: machine cycles
inline constexpr std::size_t kInstructions = 16; // uint64
inline constexpr std::size_t kSerialIn = 24;     // uint32: bytes still waiting for the receiver
inline constexpr std::size_t kLastPc = 28;       // uint16: the last instruction's address
inline constexpr std::size_t kPins = 32;         // uint8 x 4: what P0..P3 read
inline constexpr std::size_t kDrive = 36;        // uint8 x 4: the outside drive of P0..P3
inline constexpr std::size_t kIram = 40;         // uint8 x 256
inline constexpr std::size_t kSfr = kIram + 256; // uint8 x 128: SFR 80h..FFh as read (ports: latches)
inline constexpr std::size_t kSize = kSfr + 128;
}  // namespace state
std::string state_bytes(const SimSession& session);

// The offsets above as the page reads them: "NAME OFFSET" lines, in order
// (pc, stop, chip, serialOut, cycles, instructions, serialIn, lastPc,
// pins, drive, iram, sfr, size).
std::string state_layout();

// The SFRs the chip has, as "NAME ADDRESS" lines (address in decimal), in
// the order of kasm51-sim --dump.
std::string sfr_names(sim::Chip chip);

}  // namespace kasm51::web
