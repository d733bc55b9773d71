// MemoryPrinter over a string.
#include "base/printer.h"

#include <ostream>

#include "base/string_sink.h"

namespace kasm51 {

std::unique_ptr<std::ostream> MemoryPrinter::open(std::string* reason) {
  if (!available) {
    *reason = "no printer";
    return nullptr;
  }
  // The stream appends to `printed` by reference: earlier copies stay, and the printer must
  // outlive it.
  return std::make_unique<StringSinkStream>(printed);
}

}  // namespace kasm51
