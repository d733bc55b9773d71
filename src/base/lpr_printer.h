// The printer of the command line: the print spooler lpr. Left out of
// builds that cannot start a process (the web page).
#pragma once

#include "base/printer.h"

namespace kasm51 {

// Sends the copy to the print spooler: runs `lpr` from the PATH, with no
// arguments and no shell, and writes the copy to its standard input. The
// stream waits for lpr when it is destroyed. A write after lpr has gone
// fails quietly (the stream goes bad) and never raises SIGPIPE.
class LprPrinter : public Printer {
 public:
  std::unique_ptr<std::ostream> open(std::string* reason) override;
};

}  // namespace kasm51
