// RunOptions: how a run may cut its passes, and for which chip it
// assembles, as its caller wants it.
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
  int32_t piece_lines = 1024;
  // Nor longer than this many: what a piece leaves for the run to take
  // over (pass 1's notes, pass 2's texts) waits until the run has taken
  // it, so a long pass is cut into more pieces than there are threads,
  // which the helpers take in turn, a few ahead of the run at most. Pass
  // 2's pieces are at most half as long: their texts, about three times
  // their source, are what waits the longest.
  int32_t long_piece_lines = 2048;
  // At most this many threads a pass, the run's own included; fewer when
  // the run may use fewer processors.
  std::size_t max_threads = 12;
  // Where the run tells how many pieces held (the tests ask), or null.
  PiecesHeld* held = nullptr;
  // Assemble for the 8052: the source may name timer 2's registers and
  // bits (T2CON, TF2, ...) as built-in names. Such a run is serial.
  bool names_8052 = false;

  int32_t shortest_piece() const { return piece_lines > 0 ? piece_lines : 1; }
  int32_t longest_piece(int pass) const {
    const int32_t longest = pass == 0 ? long_piece_lines : long_piece_lines / 2;
    return longest > shortest_piece() ? longest : shortest_piece();
  }

  // How many pieces the pass `pass` of `units` (lines, or bytes in `unit`s)
  // is cut into with `threads` threads: 0 when it is not worth cutting.
  std::size_t pieces_for(int pass, std::size_t units, std::size_t unit, std::size_t threads) const {
    const std::size_t shortest = unit * static_cast<std::size_t>(shortest_piece());
    const std::size_t longest = unit * static_cast<std::size_t>(longest_piece(pass));
    const std::size_t most = units / shortest;
    std::size_t count = threads < most ? threads : most;
    // More pieces than threads go in whole rounds of them: a round begun
    // by fewer pieces than threads leaves threads idle.
    const std::size_t needed = (units + longest - 1) / longest;
    if (count >= 2 && needed > count) {
      const std::size_t rounds = (needed + count - 1) / count * count;
      const std::size_t whole = most / count * count;  // as many whole rounds as pieces may be had
      count = rounds < whole ? rounds : whole;
    }
    return count >= 2 ? count : 0;
  }

  std::size_t piece_bytes() const { return 16 * static_cast<std::size_t>(shortest_piece()); }
};

}  // namespace kasm51
