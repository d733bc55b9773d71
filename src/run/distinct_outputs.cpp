// outputs_are_distinct: every pair of outputs compared once.
#include "run/distinct_outputs.h"

#include <ostream>

#include "base/files.h"

namespace kasm51 {

// Checks each named output against the named ones after it and stops at the first pair that is one
// file, so a run reports at most one clash.
bool outputs_are_distinct(AsmState& s, std::span<const OutputFile> outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i].name) continue;
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (!outputs[j].name || !s.io.files->same_output(*outputs[i].name, *outputs[j].name)) continue;
      *s.io.diag << "kasm51: the " << outputs[i].what << " '" << *outputs[i].name << "' and the "
                 << outputs[j].what << " '" << *outputs[j].name
                 << "' are one file; refusing to write either\n";
      return false;
    }
  }
  // Also the result when fewer than two outputs have a name.
  return true;
}

}  // namespace kasm51
