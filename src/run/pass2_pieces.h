// Pass 2 in pieces, on several threads at once.
//
// Pass 1 notes where pass 2 may be cut: after a line that holds an
// instruction, every so many lines, the place in the source, the line
// number and the location counter (a checkpoint). Pass 2 is cut at some of
// them into pieces of about equal length. The first piece is assembled on
// the run's own state, exactly as by the serial line loop; each other piece
// is assembled meanwhile by a helper thread on a state of its own, from the
// cursor pass 1 saw there (run/line_cursor.h), its records written into
// texts of its own.
//
// A helper reads the run's symbols and EQU texts and changes nothing of
// the run. It stops at the first thing whose outcome only the serial pass
// knows: an error, a name pass 1 did not define, BAD ORG, an ORG at counter
// 0. The pieces hold when each ran to its end and began with the cursor
// the piece before it ended with; only then are the helpers' texts written,
// in order, behind the first piece's records: the files then hold byte for
// byte what the serial pass writes. When a piece does not hold, nothing of
// the helpers' pieces is written, and the serial line loop goes on where
// the first piece ended, its records still waiting in the queue, so that
// the outputs, what a stopped run leaves and the error behaviour are
// always those of one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/asm_state.h"
#include "run/piece_helpers.h"
#include "run/run_options.h"

namespace kasm51 {

// Whether pass 2 may be cut behind the line just assembled: an instruction
// of a pass without errors so far. The listing's data state is then clear
// and the object file's next address follows on the counter.
inline bool may_cut_after(const AsmState& s) { return s.length_code > 0 && s.no_error; }

// How many records pass 2 queues for the line just assembled, as pass 1
// sees it (`counter_before` the counter before it): one for each DB or DW
// item, one for any other line.
inline uint32_t records_of_line(uint16_t counter_before, const AsmState& s) {
  const auto bytes = static_cast<uint16_t>(s.cursor.location_counter - counter_before);
  if (s.length_code == length::kByte && bytes > 0) return bytes;
  if (s.length_code == length::kWord && bytes > 1) return bytes / 2u;
  return 1;
}

class Pass2Pieces {
 public:
  // Pass 2 of `text` with these helpers; both must outlive this object.
  Pass2Pieces(std::string_view text, const RunOptions& options, PieceHelpers& helpers);
  ~Pass2Pieces();

  Pass2Pieces(const Pass2Pieces&) = delete;
  Pass2Pieces& operator=(const Pass2Pieces&) = delete;

  // Lines at least between two checkpoints: a piece is cut at one of
  // them, so they need not be closer.
  int32_t checkpoint_spacing() const;

  // After each line of pass 1: `offset` is where the next line begins.
  void after_line(const AsmState& s, std::size_t offset);

  // For the lines of pass 1 assembled in pieces: a line after which pass 2
  // may be cut (may_cut_after held after it), given by the number, the
  // counter, the offset of the line behind it and the records pass 2
  // queues before it; and how many lines pass 1 has read, with their
  // records and the counter behind them.
  void add_checkpoint(int32_t line_number, uint16_t location_counter, std::size_t offset, uint64_t records);
  void lines_read(int32_t lines, uint64_t records, uint16_t location_counter);
  // The records of the lines read so far.
  uint64_t records_read() const;

  // At the start of pass 2's line loop: assembles as much of pass 2 as it
  // can in pieces and returns the offset in the text from which the serial
  // line loop goes on (the text's size when nothing is left; 0 when no
  // piece was assembled).
  std::size_t assemble(AsmState& s);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kasm51
