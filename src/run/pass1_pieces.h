// Pass 1 in pieces, on several threads at once.
//
// The source is cut at line ends into pieces. The run assembles the first
// piece itself, as the serial line loop does. The EQU texts of a program
// are usually at its top: once the run is past the last line of its piece
// that could define one, they are known, and each other piece is assembled
// meanwhile by a helper thread on a state of its own, whose recorder
// (base/recorder.h) hears its lookups, errors and ORGs, and whose counter
// starts at 0: until the piece's first ORG
// it counts from the piece's beginning, which is not known yet. What in
// pass 1 needs more than the piece itself, the helper does not do but
// notes, in order, with the line and the counter it came with: each lookup
// and definition of a name (the symbol table and its order belong to the
// run), each error (reported in line order, between the run's own) and
// each ORG (which needs the true counter). Pass 1 reads no value of a name
// (every check of a value waits for pass 2), so the rest of a statement,
// its length above all, comes out as in the serial pass.
//
// The run then tells the notes of each piece again on its own state, in
// order, the piece's counters moved to where the piece begins: every
// lookup, error and ORG happens as in the serial pass, with the same line
// number and counter. A piece whose helper met an EQU definition (which
// changes how the lines behind it read) stops before that line; so does
// every piece behind an error (after an error DB and DW lists no longer
// move the counter), and the serial line loop goes on from there. So the
// outputs and the error behaviour are always those of one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/asm_state.h"
#include "run/run_options.h"

namespace kasm51 {

class Pass2Pieces;
class PieceHelpers;

class Pass1Pieces {
 public:
  // Pass 1 of `text` with these helpers, noting for `pass2` where it may
  // be cut; all must outlive this object.
  Pass1Pieces(std::string_view text, const RunOptions& options, PieceHelpers& helpers, Pass2Pieces& pass2);
  ~Pass1Pieces();

  Pass1Pieces(const Pass1Pieces&) = delete;
  Pass1Pieces& operator=(const Pass1Pieces&) = delete;

  // At the start of pass 1's line loop: assembles as much of pass 1 as it
  // can in pieces and returns the offset in the text from which the serial
  // line loop goes on (0 when no piece was assembled).
  std::size_t assemble(AsmState& s);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kasm51
