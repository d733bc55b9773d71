// The usage texts of kasm51.
#include "run/usage.h"

#include <ostream>
#include <string_view>

#include "base/version.h"

namespace kasm51 {

namespace {

constexpr std::string_view kUsage =
    "Usage: kasm51 SOURCE LISTING [OBJECT]\n"
    "       kasm51 --help | --version\n"
    "Assembles the 8051 source SOURCE in two passes and writes LISTING (each\n"
    "line with its address and bytes, then the symbol report), OBJECT when it\n"
    "is named (the program image in hex digits) and the error file (SOURCE up\n"
    "to the first '.' of its file name, then \".err\"). After a run without\n"
    "errors it asks on the console whether to print the listing and reads the\n"
    "answer from standard input: 'y' prints it with lpr.\n"
    "Exit status: 0 without errors; 1 after errors, undefined names, BAD ORG,\n"
    "a command error, or a file that cannot be read or written.\n";

constexpr std::string_view kUsageLine =
    "Usage: kasm51 SOURCE LISTING [OBJECT] (kasm51 --help tells more)\n";

void write(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

bool answer_help(AsmState& s, const std::vector<std::string>& args) {
  if (args.size() != 1) return false;
  if (args[0] == "--help") {
    write(*s.io.console, kUsage);
  } else if (args[0] == "--version") {
    *s.io.console << "kasm51 " << kVersion << '\n';
  } else {
    return false;
  }
  return true;
}

void print_usage_line(AsmState& s) { write(*s.io.diag, kUsageLine); }

}  // namespace kasm51
