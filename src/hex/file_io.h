// The file operations kasm51-hex needs: reading the start of a file,
// replacing a file's contents in one step (a temporary file in the same
// directory, renamed over the target). Failures come back as the system's
// reason.
#pragma once

#include <cstddef>
#include <string>

namespace kasm51::hex {

// Reads at most `limit` bytes from the start of the file `name` into
// `text`. Returns false and the reason ("No such file or directory",
// "Is a directory") when the file cannot be opened or read.
bool read_file_prefix(const std::string& name, std::size_t limit, std::string& text,
                      std::string& reason);

// Makes `data` the contents of the file `name`: writes it to a new file
// beside it and renames that over `name`, so that `name` is either left as
// it was or holds all of `data`, never a part. A new file gets the usual
// permissions (0666 less the umask), a replaced one keeps its own. A
// symbolic link is followed, also one whose target does not exist yet:
// its target is written and the link stays. An existing file that is no
// regular file (a pipe, a terminal, /dev/null) is written directly, never
// replaced. The program's own standard output or error (/dev/stdout, or
// the file it was opened on) is written through its descriptor, after what
// it holds (at its end when it was opened for appending). Returns false
// and the reason on failure, and then leaves no temporary file behind.
bool replace_file(const std::string& name, const std::string& data, std::string& reason);

}  // namespace kasm51::hex
