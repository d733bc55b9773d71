// The assembly run: the command line, the files, the two passes, the line
// loop and the exit status. Owns the listing, object and error files held
// in AsmState; sets pass, end_pending and the cursor each pass begins
// from (base/asm_state.h LineCursor).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/asm_state.h"
#include "run/run_options.h"

namespace kasm51 {

// The largest source a run assembles: 256 MiB, far above any program for
// the 64 KiB of code memory. A larger one is refused after reading one byte
// past it (a file's size is known before reading).
inline constexpr std::size_t kMaxSourceBytes = std::size_t{256} << 20;

// The names of a run's files: the source, the listing and the object file
// (none, as by `kasm51 SOURCE LISTING`); the error file's name follows the
// source's (error_file_name).
struct RunNames {
  std::string source, listing;
  std::optional<std::string> object;
};

// The command line: runs one assembly on the files, console and printer
// bound in s.io. args are the command-line arguments after the program
// name: source, listing[, object], or --help or --version alone. Answers
// --help and --version, refuses any other number of arguments, and hands
// the names to assemble_files. Returns the exit status. `options` say how
// the passes may be cut.
int run_assembly(AsmState& s, const std::vector<std::string>& args, const RunOptions& options = RunOptions{});

// One assembly of the files named, on what s.io binds: the banner, the
// source read once, the outputs checked and made, both passes, the printer
// question. The one body of every run: the command line's (run_assembly)
// and the request's (run/assemble.h). Returns the exit status.
int assemble_files(AsmState& s, const RunNames& names, const RunOptions& options = RunOptions{});

// The error file's name: the source name up to the first '.' of its file
// name (not of its directory part), then ".err".
std::string error_file_name(const std::string& source);

}  // namespace kasm51
