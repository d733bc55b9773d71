// libFuzzer target: one whole assembly in memory per input. The first byte
// of the input is the answer to the printer question, the rest is the
// source. All three output files are named, so both passes, the object
// file, the listing, the symbol report and the printer copy all run.
//
// Besides the sanitizers' own checks, a few properties that hold for every
// source are checked; a violation aborts, so libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/asm_state.h"
#include "base/files.h"
#include "base/printer.h"
#include "run/run.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string answer = input.empty() ? std::string() : std::string(1, input[0]);
  std::string_view source = input.empty() ? input : input.substr(1);

  kasm51::MemoryFiles files;
  files.contents["prog.asm"] = std::string(source);
  kasm51::MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream stdin_text(answer);
  int status;
  {
    kasm51::AsmState s(kasm51::AsmIo{&console, &stdin_text, &diag, &files, &printer});
    status = kasm51::run_assembly(s, {"prog.asm", "prog.lst", "prog.obj"});
  }

  require(status == 0 || status == 1, "exit status is 0 or 1");
  require(diag.str().empty(), "an in-memory run has no file trouble to report");
  require(files.contents.count("prog.obj") && files.contents.count("prog.lst") &&
              files.contents.count("prog.err"),
          "every output file is created");
  require(files.contents["prog.asm"] == source, "the source is left as it was");
  check_object_file(files.contents["prog.obj"]);
  if (status == 0) {
    require(files.contents["prog.err"].empty(), "a clean run leaves the error file empty");
  }
  return 0;
}
