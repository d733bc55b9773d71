// A program for the simulator: a kasm51 object file, an Intel HEX file or
// an assembly source, which is assembled here in memory. What the
// simulator's front ends load: the bytes at their addresses, the labels
// of a source and the source line each instruction came from.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hex/intel_hex_reader.h"

namespace kasm51 {

struct SimProgram {
  std::vector<hex::HexSegment> segments;       // the bytes at their addresses
  bool from_source = false;
  std::map<std::string, uint16_t> labels;      // a source's labels, upper case
  std::map<std::string, uint16_t> data;        // a source's DATA names, upper case
  std::map<uint16_t, std::string> lines;       // a source's statement at each code address
  std::map<uint16_t, int32_t> line_numbers;    // and its line (from 1)
  std::map<int32_t, uint16_t> line_addresses;  // each line's first code address
  std::string console;                         // the assembly's console text
  // Why the object file of a source that assembled is no program: it is
  // larger than the 64 KB code memory. Empty otherwise.
  std::string object_fault;
};

// Which kind of program a name and its text are: a source by the name's
// extension (.asm, .a51, any case), Intel HEX when the text starts with
// ':', else an object file.
enum class ProgramKind : uint8_t { kSource, kIntelHex, kObject };
ProgramKind program_kind(std::string_view name, std::string_view text);

// Reads the program `name` whose text is `text`; a source is assembled
// for the 8052 when `for_8052` (its timer 2 names known). On failure
// returns false and says why in `error` ("NAME: offset 12: bad checksum",
// "NAME: the program holds no bytes"); a source leaves its console text,
// as kasm51 prints it, in program.console, and when it has errors "NAME:
// errors in the source" in `error`.
bool read_program(std::string_view name, std::string_view text, SimProgram& program, std::string& error,
                  bool for_8052 = false);

// Assembles a source in memory: as kasm51 NAME.asm NAME.lst NAME.obj,
// the printer question answered "n"; for the 8052 when `for_8052`.
// Returns false when the run fails, or when its object file is no
// program (program.object_fault says why).
bool assemble_source(std::string_view name, std::string_view source, SimProgram& program, bool for_8052 = false);

}  // namespace kasm51
