// What kasm51 says about its own command line: the usage that --help
// prints, the version that --version prints, and the one-line usage that
// follows a command error on standard error.
#pragma once

#include <string>
#include <vector>

#include "base/asm_state.h"

namespace kasm51 {

// When `args` is "--help" or "--version" alone, prints the usage or the
// version on the console and returns true; otherwise returns false and
// prints nothing.
bool answer_help(AsmState& s, const std::vector<std::string>& args);

// Writes the one-line usage to the diagnostic stream.
void print_usage_line(AsmState& s);

}  // namespace kasm51
