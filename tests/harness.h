// Test helpers: whole assemblies run in memory, and single statements
// assembled on a fresh state.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/asm_state.h"
#include "base/files.h"
#include "base/printer.h"

namespace kasm51::testing {

// An AsmState bound to memory: console and error text can be read back.
struct TestState {
  MemoryFiles files;
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream input;
  AsmState s{AsmIo{&console, &input, &diag, &files, &printer}};

  // Sets line_buf to a normalised line and scan_pos to 0.
  void line(std::string_view text) {
    s.line_buf = std::string(text);
    s.scan_pos = 0;
  }
  // The console text so far, then cleared.
  std::string take_console() {
    std::string t = console.str();
    console.str("");
    return t;
  }
};

struct RunResult {
  int status = 0;
  std::string console;  // standard output
  std::string diag;     // standard error
  std::string printed;  // what reached the printer
  std::map<std::string, std::string> files;  // every file after the run

  // The text of a file, or "<absent>" when the run did not create it.
  std::string file(const std::string& name) const;
};

// Assembles `source`, stored as args[0], with the given command line and
// standard input: a source, a listing and an object file through the
// request (run/assemble.h), any other command line as kasm51 reads it.
RunResult run_in_memory(std::string_view source,
                        std::vector<std::string> args = {"prog.asm", "prog.lst", "prog.obj"},
                        std::string_view input = "");

// The result of one statement assembled on its own.
struct LineResult {
  uint16_t code_word = 0;
  int16_t length_code = 0;
  std::vector<std::string> errors;  // messages, without line prefix, in order
};

// Normalises and assembles one source line in a fresh state, in pass 2
// (pass = 1) unless told otherwise, at the given location counter. The
// lines in `before` are assembled first, in pass 1 and then in the given
// pass, so they can define labels, DATA names and EQU texts.
LineResult assemble_one(std::string_view line, uint16_t location_counter = 0,
                        uint16_t pass = 1, const std::vector<std::string>& before = {});

// The object file's image after its 8-digit header, for a whole run of
// `source` (empty when the run failed or wrote no header).
std::string image_of(std::string_view source);

}  // namespace kasm51::testing
