// The program running in the web page, on the machine's session
// (sim/session.h): loaded with an assembled object file or, for
// window.kasm51.simulate, a source and its options checked as kasm51-sim
// checks them; run in bounded slices (Session::resume) so that the page's
// worker can answer between them; its state as flat bytes for
// JavaScript. Plain C++, so the native test suite checks it too;
// web_api.cpp hands it to the worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/machine.h"
#include "sim/session.h"

namespace kasm51::web {

// A machine of the page: the page's program or a run of
// window.kasm51.simulate.
struct SimSession {
  sim::Session session;
  // The program's names, upper case, for its expressions: the labels
  // (their address) and the DATA names (the byte they name).
  std::map<std::string, uint16_t> labels;
  std::map<std::string, uint16_t> data;
};

// Reads `object` (an object file's text) and starts the machine on it
// from reset. Returns "" or why the object file was refused (the machine
// is then left reset and empty).
std::string load_program(SimSession& session, std::string_view object,
                         sim::Chip chip = sim::Chip::k8051);

// window.kasm51.simulate: `source` read as kasm51-sim reads a source
// (assembled in memory), the options of tools/sim_command.h
// parse_simulate_options checked against it, the session set up as
// kasm51-sim sets it up (the default bound included) and the run begun;
// the worker goes on with it in slices (resume). Returns "" or why the
// run cannot start: the source's errors as kasm51 prints them, or the
// option at fault.
std::string start_simulation(SimSession& session, std::string_view source, std::string_view options);

// The names of the program loaded, from the page's symbols: "NAME TAB
// VALUE TAB 1|0" lines, 1 for a label, 0 for a DATA name.
void set_names(SimSession& session, std::string_view symbols);

// An expression of the debugger's language (tools/sim_expression.h) over
// the machine and the program's names; with `assign`, `PLACE = VALUE` or
// a value written to the place `text` names is allowed and done. Returns
// true and the value in decimal in `out`, or false and why.
bool evaluate(SimSession& session, std::string_view text, bool assign, std::string& out);

// A value typed by hand (`value`, an expression: 5, 37h, 0101b, a + 1)
// written to a place of the machine: the one `place` names (a register,
// an SFR, a bit, DPTR, PC) or, when `place` is empty, the byte at
// `address` of the internal RAM's grid (above 7Fh the 8051's SFRs). Returns true and the value written in decimal in
// `out`, or false and why (nothing is then written).
bool write(SimSession& session, std::string_view place, uint16_t address, std::string_view value, std::string& out);

// Code memory around `pc` disassembled (isa/disassemble.h): `count`
// instructions from the nearest label at most 24 bytes before it (else
// from `pc`), one "ADDRESS TAB BYTES TAB TEXT TAB LABELS" line each
// (address in decimal, the bytes in hex, the labels there apart by
// spaces).
std::string disassembly(const SimSession& session, uint16_t pc, int count);

// A run of the page's program from the machine's state now: to a
// breakpoint, a stop of the machine, (over) the return of the call at PC
// or after `steps` instructions (0: no limit); the worker goes on with it
// in slices (resume).
void begin_run(SimSession& session, std::vector<uint16_t> breakpoints, bool over = false, uint64_t steps = 0);

// The machine's past, for the page's Step back and Run back: the
// session's history (sim/session.h keep_history), kept in kHistoryBytes,
// which at the 24 to 32 bytes an instruction takes holds about a million
// instructions (the oldest go first). Turning it on while it is on keeps
// what it holds; off forgets it all.
inline constexpr std::size_t kHistoryBytes = std::size_t{32} << 20;
void keep_history(SimSession& session, bool on);
bool history_kept(const SimSession& session);
// The instructions that can be taken back.
uint64_t history_left(const SimSession& session);
// The newest instruction taken back (sim::Session::step_back); false
// when nothing is left to take back.
bool step_back(SimSession& session);
// Back through the history until the PC is at one of `breakpoints` (the
// instruction there not yet run, as a run forwards stops), the oldest
// state kept, or after `steps` instructions (0: no limit), so that the
// worker can go back in slices.
sim::BackStop run_back(SimSession& session, std::vector<uint16_t> breakpoints, uint64_t steps = 0);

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
