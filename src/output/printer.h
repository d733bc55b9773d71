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
  // A stream to the printer, or null when no printer can be opened.
  virtual std::unique_ptr<std::ostream> open() = 0;
};

// Sends the copy to the print spooler: runs `lpr` from the PATH, with no
// shell, and writes the copy to its standard input.
class LprPrinter : public Printer {
 public:
  std::unique_ptr<std::ostream> open() override;
};

class MemoryPrinter : public Printer {
 public:
  std::string printed;
  bool available = true;
  std::unique_ptr<std::ostream> open() override;
};

}  // namespace kasm51
