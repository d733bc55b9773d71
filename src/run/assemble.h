// One assembly as a request and its result: the library's front door for
// every front end that assembles a text in memory (the web page, the
// language server's analysis, kasm51-sim for a source, the fuzzers, the
// tests). The run is the command line's own (assemble_files, run/run.h)
// on files in memory: every output is byte for byte what kasm51 writes
// for the same names and the same answer. Besides the bytes, a result
// may hold what front ends ask of a run as data: the records with their
// listing lines, the names where the run met them, the diagnostics, the
// symbols; nobody reads them back out of the text the run wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_observer.h"
#include "hex/intel_hex_reader.h"
#include "hex/object_image.h"
#include "run/run_options.h"

namespace kasm51 {

struct AssembleRequest {
  // The source's bytes, as a file holds them.
  std::string_view source;
  // The names the run gives its files, as kasm51's command line names
  // them: its messages name them, and the error file's name follows the
  // source's (error_file_name). No object file when object_name is none,
  // as by `kasm51 SOURCE LISTING`.
  std::string source_name = "prog.asm";
  std::string listing_name = "prog.lst";
  std::optional<std::string> object_name = std::string("prog.obj");
  // With a printer a clean run asks the printer question and reads
  // `answer` as its standard input ('y' or 'Y' prints the copy into
  // AssemblyResult::printed); without one nothing is asked.
  bool printer = true;
  std::string answer = "n";
  // False: the outputs are made and written as kasm51 makes and writes
  // them, but their bytes are dropped, not kept in the result (a front
  // end that wants only the facts, as the language server); no printer
  // is bound then.
  bool keep_outputs = true;
  // Also the run's facts as data (the records, names, diagnostics and
  // symbols below): the passes are then serial, whatever `options` say.
  bool facts = false;
  RunOptions options;
};

// A pass-2 record as the run queued it.
struct RecordFact {
  int32_t line_number = 0;    // the segment it came from, counted as errors count lines (from 1)
  int32_t listing_line = -1;  // the listing's line it was written on, from 0; -1: never written
  uint16_t address = 0;
  uint16_t code = 0;          // the statement result (base/asm_state.h)
  int16_t length = 0;

  // How many bytes it puts in code memory: 0 to 3.
  uint8_t bytes() const;
};

// A user name as the run met it (base/run_observer.h NameUse), in either
// pass: a name meets the lookup once for each use in each pass.
struct NameFact {
  std::string name;  // as the run stores it: lower case
  NameUse use = NameUse::kSymbolRef;
  int32_t line_number = 0;
  uint16_t pass = 0;  // 0 or 1
  NamePlace place;    // where it stands in the line as read
};

// An error as the run reported it.
struct DiagnosticFact {
  int32_t line_number = 0;  // as the console shows it
  int16_t code = 0;         // base/diagnostics.h err::
  uint16_t pass = 0;        // 0 or 1
  // The last name the run met on that line in that pass before the
  // error, an index into AssemblyResult::names, or -1: the name at fault
  // where the error is about one, and its column (names[name].place).
  int64_t name = -1;
};

// A label or DATA name, in the order of the symbol report.
struct SymbolFact {
  std::string name;  // lower case
  uint16_t value = 0;
  bool defined = false;  // false: used but never defined
  NameUse kind = NameUse::kSymbolRef;  // kLabel or kData where pass 1 defined it
  int64_t definition = -1;  // its first definition in pass 1, an index into names, or -1
};

// An EQU definition, in the order of definition.
struct EquFact {
  std::string name, text;  // lower case; the text as stored
  int64_t definition = -1;  // the name's first definition, an index into names
};

struct AssemblyResult {
  int status = 0;        // the exit status
  std::string console;   // standard output, the printer question included
  std::string diag;      // standard error: what the run says of its files
  // Whether the outputs were made (a run that stops before them makes
  // none), and each exactly as kasm51 writes it (empty when the request
  // did not keep them).
  bool outputs_made = false;
  std::string listing, errors, object;
  std::string printed;  // the printer copy, when it was asked for

  // The program image as kasm51-hex and kasm51-sim read the object file
  // (hex/object_image.h), when one was named, kept and read: the header's
  // addresses and the bytes from its start. Otherwise image_read is false,
  // and for an object file refused image_fault says why, as kasm51-hex
  // does.
  bool image_read = false;
  hex::ObjectImage image;
  hex::ObjectError image_fault;
  // The image as segments: its bytes at their addresses.
  std::vector<hex::HexSegment> segments() const;

  // The facts, when the request asked for them.
  std::vector<RecordFact> records;          // in the order queued
  std::vector<NameFact> names;              // in the order met
  std::vector<DiagnosticFact> diagnostics;  // in the order reported
  std::vector<SymbolFact> symbols;          // in the order of the symbol report
  std::vector<EquFact> equs;                // in the order defined
  std::vector<std::string> undefined;       // names the summary after pass 1 found undefined
  int32_t bad_org_line = 0;  // the line of a "BAD ORG", 0 when none
  bool end_missing = false;  // the whole source was read and held no END
};

// Runs the assembly the request asks for.
AssemblyResult assemble(const AssembleRequest& request);

}  // namespace kasm51
