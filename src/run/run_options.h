// RunOptions: how a run may cut its passes, as its caller wants it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kasm51 {

struct RunOptions {
  // Both passes line after line on the run's own thread. A run with an
  // observer (base/run_observer.h) must ask for it: an observer hears
  // everything in order, which a pass in pieces does not tell.
  bool serial = false;
  // No piece of a pass is cut shorter than this many lines (in pass 1,
  // sixteen bytes of source for each), since a shorter one is not worth a
  // thread.
  int32_t piece_lines = 2048;
  // At most this many pieces a pass, the run's own thread doing the first;
  // fewer when the run may use fewer processors.
  std::size_t max_pieces = 12;

  std::size_t piece_bytes() const { return 16 * static_cast<std::size_t>(piece_lines > 0 ? piece_lines : 1); }
};

}  // namespace kasm51
