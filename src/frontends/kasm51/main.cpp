// kasm51: binds the real console, standard input, files and printer to an
// assembly run.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/asm_state.h"
#include "base/files.h"
#include "run/run.h"
#include "base/lpr_printer.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  try {
    kasm51::DiskFiles files;
    kasm51::LprPrinter printer;
    kasm51::AsmIo io{&std::cout, &std::cin, &std::cerr, &files, &printer};
    kasm51::AsmState state(io);
    int status = kasm51::run_assembly(state, std::vector<std::string>(argv + 1, argv + argc));
    std::cout.flush();
    return status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "kasm51: " << e.what() << '\n';
    return 1;
  }
}
