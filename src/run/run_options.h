// RunOptions: how a run may cut its passes, as its caller wants it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kasm51 {

// How many pieces of each pass went through as cut (the run's own
// included), or 0 for a pass assembled serially from its start.
struct PiecesHeld {
  std::size_t pass1 = 0, pass2 = 0;
};

struct RunOptions {
  // Both passes line after line on the run's own thread. A run with an
  // observer (base/run_observer.h) must ask for it: an observer hears
  // everything in order, which a pass in pieces does not tell.
  bool serial = false;
  // No piece of a pass is cut shorter than this many lines (in pass 1,
  // sixteen bytes of source for each), since a shorter one is not worth a
  // thread.
  int32_t piece_lines = 2048;
  // Nor longer than this many: what a piece leaves for the run to take
  // over (pass 1's notes, pass 2's texts) waits until the run has taken
  // it, so a long pass is cut into more pieces than there are threads,
  // which the helpers take in turn, a few ahead of the run at most.
  int32_t long_piece_lines = 4096;
  // At most this many threads a pass, the run's own included; fewer when
  // the run may use fewer processors.
  std::size_t max_threads = 12;
  // Where the run tells how many pieces held (the tests ask), or null.
  PiecesHeld* held = nullptr;

  // How many pieces a pass of `units` (lines, or bytes in `unit`s) is cut
  // into with `threads` threads: 0 when it is not worth cutting.
  std::size_t pieces_for(std::size_t units, std::size_t unit, std::size_t threads) const {
    const std::size_t shortest = unit * static_cast<std::size_t>(piece_lines > 0 ? piece_lines : 1);
    const std::size_t longest = unit * static_cast<std::size_t>(long_piece_lines > piece_lines ? long_piece_lines : piece_lines);
    const std::size_t most = units / shortest;
    std::size_t count = threads < most ? threads : most;
    // More pieces than threads go in whole rounds of them: a round begun
    // by fewer pieces than threads leaves threads idle.
    const std::size_t needed = (units + longest - 1) / longest;
    if (count >= 2 && needed > count) {
      const std::size_t rounds = (needed + count - 1) / count * count;
      count = rounds < most ? rounds : most;
    }
    return count >= 2 ? count : 0;
  }

  std::size_t piece_bytes() const { return 16 * static_cast<std::size_t>(piece_lines > 0 ? piece_lines : 1); }
};

}  // namespace kasm51
