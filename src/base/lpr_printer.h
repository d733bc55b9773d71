// The printer of the command line: the print spooler lpr. Left out of
// builds that cannot start a process (the web page).
#pragma once

#include "base/printer.h"

namespace kasm51 {

// Sends the copy to the print spooler: runs `lpr` from the PATH, with no
// arguments and no shell, and writes the copy to its standard input. What
// is written after lpr has gone is dropped (and counted), and never raises
// SIGPIPE. finish() closes the pipe and waits for lpr, all in all
// at most `timeout_seconds` from open(); it tells an lpr that exited with
// a status other than 0 or by a signal, that took only part of the copy,
// or that had not finished in time (it is then left to itself).
class LprPrinter : public Printer {
 public:
  static constexpr int kDefaultTimeout = 30;  // seconds

  explicit LprPrinter(int timeout_seconds = kDefaultTimeout) : timeout_seconds_(timeout_seconds) {}

  std::unique_ptr<std::ostream> open(std::string* reason) override;
  std::string finish(std::unique_ptr<std::ostream> copy) override;

 private:
  int timeout_seconds_;
};

}  // namespace kasm51
