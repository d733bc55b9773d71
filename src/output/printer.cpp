// Placeholder until the printer lands.
#include "output/printer.h"

#include <ostream>

namespace kasm51 {

std::unique_ptr<std::ostream> MemoryPrinter::open() { return nullptr; }
std::unique_ptr<std::ostream> LprPrinter::open() { return nullptr; }

}  // namespace kasm51
