// The program kasm51 as one function, which its main and the test
// program with serial passes (tests/cli/kasm51_serial_main.cpp) share:
// the standard streams checked, the allocator tuned, the real console,
// standard input, files and the lpr printer (with its timeout) bound to
// the command line's run (run/run.h).
#pragma once

#include "run/run_options.h"

namespace kasm51 {

// Runs kasm51 on its arguments with `options`; returns the exit status.
int kasm51_main(int argc, char** argv, const RunOptions& options = RunOptions{});

}  // namespace kasm51
