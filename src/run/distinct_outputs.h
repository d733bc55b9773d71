// The check that a run's output files are distinct files: the listing, the
// object file and the error file must never be written into one file,
// whether by one name, a hard link or a symbolic link.
#pragma once

#include <span>
#include <string>

#include "base/asm_state.h"

namespace kasm51 {

// An output file of a run: what the messages call it, and its name (null
// when the command line leaves it out).
struct OutputFile {
  const char* what;
  const std::string* name;
};

// True when no two of `outputs` are one file (Files::same_output). When two
// are, writes one line naming both to the diagnostic stream and returns
// false; nothing has been created then.
bool outputs_are_distinct(AsmState& s, std::span<const OutputFile> outputs);

}  // namespace kasm51
