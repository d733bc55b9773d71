// libFuzzer target: one whole assembly in memory per input. The first byte
// of the input is the answer to the printer question, the rest is the
// source. All three output files are named, so both passes, the object
// file, the listing, the symbol report and the printer copy all run.
//
// Besides the sanitizers' own checks, a few properties that hold for every
// source are checked; a violation aborts, so libFuzzer keeps the input.
// Among them: the passes in pieces on several threads, cut even from a
// short source (pieces of four lines, three at most), write what the
// serial passes write; and this build checks the pieces' invariants
// (KASM51_CHECKS).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/assemble.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "assemble_fuzzer: property violated: %s\n", what);
  std::abort();
}

bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The object file is one line of upper-case hex digits, two per byte after
// an eight-digit header, with no line end.
void check_object_file(const std::string& obj) {
  for (char c : obj) require(is_upper_hex(c), "object file holds only upper-case hex digits");
  require(obj.empty() || (obj.size() >= 8 && obj.size() % 2 == 0),
          "object file is empty or a header and whole bytes");
}

// Assembles the source in memory, both passes serial or in pieces of a few
// lines.
kasm51::AssemblyResult assemble(std::string_view source, const std::string& answer, bool serial) {
  kasm51::AssembleRequest request;
  request.source = source;
  request.answer = answer;
  request.options.serial = serial;
  request.options.piece_lines = 4;
  request.options.long_piece_lines = 8;  // more pieces than threads
  request.options.max_threads = 3;       // every run starts its helper threads anew
  return kasm51::assemble(request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string answer = input.empty() ? std::string() : std::string(1, input[0]);
  std::string_view source = input.empty() ? input : input.substr(1);

  kasm51::AssemblyResult r = assemble(source, answer, false);
  require(r.status == 0 || r.status == 1, "exit status is 0 or 1");
  require(r.diag.empty(), "an in-memory run has no file trouble to report");
  require(r.outputs_made, "every output file is created");
  check_object_file(r.object);
  if (r.status == 0) {
    require(r.errors.empty(), "a clean run leaves the error file empty");
  }
  // The passes in pieces (this build cuts even short sources into them)
  // give exactly what the serial passes give.
  kasm51::AssemblyResult serial = assemble(source, answer, true);
  require(r.status == serial.status && r.console == serial.console && r.printed == serial.printed &&
              r.listing == serial.listing && r.errors == serial.errors && r.object == serial.object,
          "the passes in pieces give what the serial passes give");
  // Hearing the run's facts changes none of its bytes.
  kasm51::AssembleRequest heard;
  heard.source = source;
  heard.answer = answer;
  heard.facts = true;
  kasm51::AssemblyResult facts = kasm51::assemble(heard);
  require(facts.status == serial.status && facts.console == serial.console && facts.printed == serial.printed &&
              facts.listing == serial.listing && facts.errors == serial.errors && facts.object == serial.object,
          "a run whose facts are heard writes what a run unheard writes");
  return 0;
}
