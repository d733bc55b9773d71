// The assembly run: the command line, the files, the two passes, the line
// loop and the exit status. Owns the listing, object and error files held
// in AsmState; sets pass, line_number, location_counter, end_pending and
// the per-pass state of the record queue and the listing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/asm_state.h"
#include "run/run_options.h"

namespace kasm51 {

// The largest source a run assembles: 256 MiB, far above any program for
// the 64 KiB of code memory. A larger one is refused after reading one byte
// past it (a file's size is known before reading).
inline constexpr std::size_t kMaxSourceBytes = std::size_t{256} << 20;

// Runs one assembly. args are the command-line arguments after the program
// name: source, listing[, object], or --help or --version alone. Returns
// the exit status.
// `options` say how the passes may be cut.
int run_assembly(AsmState& s, const std::vector<std::string>& args, const RunOptions& options = RunOptions{});

// The error file's name: the source name up to the first '.' of its file
// name (not of its directory part), then ".err".
std::string error_file_name(const std::string& source);

}  // namespace kasm51
