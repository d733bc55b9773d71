// The printer: where the numbered copy of the listing goes. MemoryPrinter
// keeps it in memory (tests, the web page); LprPrinter (lpr_printer.h)
// hands it to the print spooler.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace kasm51 {

class Printer {
 public:
  virtual ~Printer() = default;
  // A stream to the printer, or null, with the reason in *reason, when no
  // printer can be opened. The copy is complete once finish() has taken
  // the stream back.
  virtual std::unique_ptr<std::ostream> open(std::string* reason) = 0;

  // Ends a copy that open() began: closes its stream and waits, within a
  // bound, for the printer to take it. Returns what went wrong (e.g. "lpr
  // exited with status 1"), or the empty text when the copy was printed.
  virtual std::string finish(std::unique_ptr<std::ostream> copy) {
    copy.reset();
    return {};
  }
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
