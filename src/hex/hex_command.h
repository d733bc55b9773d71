// The kasm51-hex command: its arguments, the checks of its input and the
// writing of the Intel HEX or binary file. Every message names the
// program and the file it concerns.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kasm51::hex {

// The text that --help prints.
extern const char kUsage[];

// Runs kasm51-hex. `args` are the arguments after the program name:
// [--bin | --srec] OBJECT OUTPUT, or --help or --version. The usage goes to
// `out` for --help, the version for --version; every message about a fault
// goes to `err`. Returns the exit status: 0 when the output file was
// written (or the help or the version printed), 1 otherwise, in which case
// the output file has not been created or changed.
int run_hex_command(const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err);

}  // namespace kasm51::hex
