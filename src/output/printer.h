// The printer: where the numbered copy of the listing goes. LprPrinter
// hands it to the print spooler; MemoryPrinter keeps it for tests.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace kasm51 {

class Printer {
 public:
  virtual ~Printer() = default;
  // A stream to the printer, or null, with the reason in *reason, when no
  // printer can be opened. The copy is complete once the stream is
  // destroyed.
  virtual std::unique_ptr<std::ostream> open(std::string* reason) = 0;
};

// Sends the copy to the print spooler: runs `lpr` from the PATH, with no
// arguments and no shell, and writes the copy to its standard input. The
// stream waits for lpr when it is destroyed. A write after lpr has gone
// fails quietly (the stream goes bad) and never raises SIGPIPE.
class LprPrinter : public Printer {
 public:
  std::unique_ptr<std::ostream> open(std::string* reason) override;
};

// Keeps the copy in `printed`. When `available` is false it cannot be
// opened.
class MemoryPrinter : public Printer {
 public:
  std::string printed;
  bool available = true;
  std::unique_ptr<std::ostream> open(std::string* reason) override;
};

}  // namespace kasm51
