// kasm51_main: the real console, standard input, files and printer bound
// to an assembly run.
#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <string>
#include <vector>

#include "base/asm_state.h"
#include "base/files.h"
#include "base/lpr_printer.h"
#include "base/temporary_files.h"
#include "run/run.h"

namespace kasm51 {

namespace {

// A long program is assembled on several threads, each of which takes and
// frees texts of a few hundred kilobytes in both passes. By default the C
// library maps each such block freshly from the system, and gives freed
// memory back, in many small system calls that the threads then wait on
// each other for (the process's memory map is changed under a lock).
// Keeping large blocks on the heap, growing it a megabyte at a time and not
// giving it back during the short run lets pass 2 reuse pass 1's memory and
// takes most of these calls away. Untouched memory still costs nothing.
void tune_allocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 1 << 20);
#endif
}

// How long the printer copy may keep the run waiting for lpr, in seconds:
// KASM51_LPR_TIMEOUT when it holds a whole number from 1 to 86400, else
// 30.
int lpr_timeout() {
  const char* text = std::getenv("KASM51_LPR_TIMEOUT");
  if (!text || !*text) return LprPrinter::kDefaultTimeout;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  if (*end != '\0' || seconds < 1 || seconds > 86400) return LprPrinter::kDefaultTimeout;
  return static_cast<int>(seconds);
}

}  // namespace

int kasm51_main(int argc, char** argv, const RunOptions& options) {
  ensure_standard_streams();
  remove_temporaries_on_signals();
  tune_allocator();
  try {
    std::ios::sync_with_stdio(false);
    // The console text is part of the run: a write of it that fails (a
    // full disk, a closed standard output) fails the run.
    StreamCheck console(std::cout);
    DiskFiles files;
    LprPrinter printer(lpr_timeout());
    AsmIo io{&std::cout, &std::cin, &std::cerr, &files, &printer};
    AsmState state(io);
    int status = run_assembly(state, std::vector<std::string>(argv + 1, argv + argc), options);
    std::string reason;
    if (!console.written(&reason)) {
      std::cerr << "kasm51: cannot write the standard output: " << reason << '\n';
      return 1;
    }
    return status;
  } catch (const std::bad_alloc&) {
    // Memory ran out (a limit on the process's size): said with the source.
    std::cout.flush();
    std::cerr << "kasm51: ";
    if (argc > 1) std::cerr << "cannot assemble '" << argv[1] << "': ";
    std::cerr << std::strerror(ENOMEM) << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "kasm51: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace kasm51
