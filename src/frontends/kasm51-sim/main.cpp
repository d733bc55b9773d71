// kasm51-sim: binds the simulator's command to the real console and files.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/temporary_files.h"
#include "tools/sim_command.h"

int main(int argc, char** argv) {
  kasm51::ensure_standard_streams();
  kasm51::remove_temporaries_on_signals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    std::ios::sync_with_stdio(false);
    kasm51::StreamCheck console(std::cout);
    int status = kasm51::run_sim_command(args, std::cout, std::cerr, std::cin);
    // A write to standard output that failed and that the command has not
    // told already (it ends with status 1 when it has).
    std::string reason;
    if (!console.written(&reason) && status != 1) {
      std::cerr << "kasm51-sim: standard output: " << reason << '\n';
      status = 1;
    }
    return status;
  } catch (const std::bad_alloc&) {
    // Memory ran out (a limit on the process's size): said with the program.
    kasm51::SimOptions options;
    std::string error;
    kasm51::parse_sim_options(args, options, error);
    std::cout.flush();
    std::cerr << "kasm51-sim: ";
    if (!options.program.empty()) std::cerr << options.program << ": ";
    std::cerr << std::strerror(ENOMEM) << '\n';
    return 1;
  }
}
