// kasm51 with both passes serial, for the tests that hold the passes in
// pieces to what the serial passes do (tests/cli/pieces_test.sh): the
// same program as src/frontends/kasm51/main.cpp, allocator settings
// included, but for the options it asks for.
#include <exception>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "base/asm_state.h"
#include "base/files.h"
#include "base/lpr_printer.h"
#include "run/run.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 1 << 20);
#endif
  std::ios::sync_with_stdio(false);
  try {
    kasm51::DiskFiles files;
    kasm51::LprPrinter printer;
    kasm51::AsmIo io{&std::cout, &std::cin, &std::cerr, &files, &printer};
    kasm51::AsmState state(io);
    int status = kasm51::run_assembly(state, std::vector<std::string>(argv + 1, argv + argc),
                                      kasm51::RunOptions{.serial = true});
    std::cout.flush();
    return status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "kasm51: " << e.what() << '\n';
    return 1;
  }
}
