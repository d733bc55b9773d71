// The file operations kasm51-hex needs: reading the start of a file, and
// replacing a file's contents in one step (base/file_replacement.h).
// Failures come back as the system's reason.
#pragma once

#include <cstddef>
#include <string>

#include "base/file_replacement.h"

namespace kasm51::hex {

// Reads at most `limit` bytes from the start of the file `name` into
// `text`. Returns false and the reason ("No such file or directory",
// "Is a directory") when the file cannot be opened or read.
bool read_file_prefix(const std::string& name, std::size_t limit, std::string& text,
                      std::string& reason);

// Replacing a file in one step, which kasm51-hex's output uses, lives on
// the floor below (base/file_replacement.h), shared with the other
// programs' outputs.
using kasm51::FileReplacement;
using kasm51::replace_file;

}  // namespace kasm51::hex
