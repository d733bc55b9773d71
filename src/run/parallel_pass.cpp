// ParallelPass2: the checkpoints, the helpers, the pieces and their checks.
#include "run/parallel_pass.h"

#if KASM51_THREADS

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/retractable.h"
#include "base/source_reader.h"
#include "base/string_sink.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "run/source_line.h"
#include "run/piece_helpers.h"
#include "scan/normalize.h"

namespace kasm51 {

namespace {

// A place where pass 2 may be cut: the line that begins there.
struct Checkpoint {
  std::size_t offset = 0;  // in the source text, as SourceReader::offset() gives it
  int32_t line_number = 0;
  uint16_t location_counter = 0;  // in pass 1, before the line
};

// One piece of pass 2: where it begins, and what a helper ended it with.
struct Piece {
  std::size_t offset = 0;
  std::size_t bytes = 0;  // of the source text
  int32_t line_number = 1;
  std::size_t lines = 0;  // the last piece runs to the end of the text
  bool last = false;
  uint16_t location_counter = 0;
  uint16_t object_address = 0;  // assumed: the counter, as after an instruction

  bool done = false;  // ran to its end without a stop
  std::string listing, object;
  uint16_t end_location_counter = 0;
  uint16_t end_object_address = 0;
  int16_t end_data_kind = 0;
  std::string end_data_text;
  bool end_pending = true;
  int32_t end_line_number = 0;
  uint16_t end_code_word = 0;
  int16_t end_length_code = 0;
};

// Assembles one piece (not the first) on a state of its own, as the serial
// line loop would from the piece's beginning, its records flushed into the
// piece's texts. `abandon` tells that the result is no longer wanted.
void assemble_piece(const AsmState& run, std::string_view text, Piece& piece,
                    const std::atomic<bool>& abandon) noexcept {
  try {
    std::string messages;  // read by no one: a message is a stop
    StringSinkStream console(messages);
    AsmState w(AsmIo{&console, nullptr, &console, nullptr, nullptr, nullptr});
    PassWorker worker;
    worker.run = &run;
    w.worker = &worker;
    w.pass = 1;
    w.object_named = run.object_named;
    w.object_address = piece.object_address;
    w.location_counter = piece.location_counter;
    w.line_number = piece.line_number;
    piece.listing.reserve(3 * piece.bytes + 256);  // a listing is about three times its source
    w.listing_file = std::make_unique<StringSinkStream>(piece.listing);
    if (run.object_named) {
      piece.object.reserve(piece.bytes / 2 + 256);
      w.object_file = std::make_unique<StringSinkStream>(piece.object);
    }
    w.error_file = std::make_unique<StringSinkStream>(messages);

    SourceReader reader(text.substr(piece.offset));
    bool ended = false;
    for (std::size_t read = 0; piece.last || read < piece.lines; ++read) {
      if (!reader.next_line(w.line_buf)) {
        ended = true;
        break;
      }
      assemble_source_line(w);
      if (worker.stop || !w.no_error || !w.keep_reading || w.pass != 1 || abandon) return;
    }
    if (piece.last != ended) return;  // the text ended before its piece did, or went on
    flush_records(w);
    if (worker.stop) return;
    piece.end_location_counter = w.location_counter;
    piece.end_object_address = w.object_address;
    piece.end_data_kind = w.last_data_kind;
    piece.end_data_text = w.last_data_text;
    piece.end_pending = w.end_pending;
    piece.end_line_number = w.line_number;
    piece.end_code_word = w.code_word;
    piece.end_length_code = w.length_code;
    piece.done = true;
  } catch (...) {
    piece.done = false;  // out of memory: the serial pass reports it
  }
}

// Whether the run's state, after the first piece, ends as a helper's piece
// is assumed to begin: with the line after an instruction, whose record
// left the object file's next address on the counter and the listing's
// data state clear (the record may still wait in the queue).
bool first_piece_joins(const AsmState& s, const Piece& next) {
  if (s.line_number != next.line_number || s.location_counter != next.location_counter) return false;
  if (s.record_count == 0) return s.object_address == next.object_address && s.last_data_kind == 0;
  const LineRecord& r = s.record_buffer[s.record_count - 1];
  const int bytes = r.length > 2 ? 3 : r.length;
  return r.length > 0 && static_cast<uint16_t>(r.address + bytes) == next.object_address;
}

// Whether a helper's piece begins as the helper's piece before it ended.
bool helper_piece_joins(const Piece& before, const Piece& p) {
  return p.line_number == before.end_line_number && p.location_counter == before.end_location_counter &&
         p.object_address == before.end_object_address && before.end_data_kind == 0;
}

// The records waiting in the run's queue, formatted into texts of their
// own as flush_records would write them; the run's state is not changed.
// False when memory ran out.
bool format_waiting_records(const AsmState& s, std::string& listing, std::string& object) noexcept {
  try {
    std::string messages;
    StringSinkStream console(messages);
    AsmState t(AsmIo{&console, nullptr, &console, nullptr, nullptr, nullptr});
    t.object_named = s.object_named;
    t.object_address = s.object_address;
    t.last_data_kind = s.last_data_kind;
    t.last_data_text = s.last_data_text;
    for (uint16_t i = 0; i < s.record_count; ++i) t.record_buffer[i] = s.record_buffer[i];
    t.record_count = s.record_count;
    if (s.listing_file) t.listing_file = std::make_unique<StringSinkStream>(listing);
    if (s.object_named && s.object_file) t.object_file = std::make_unique<StringSinkStream>(object);
    flush_records(t);
    return true;
  } catch (...) {
    return false;
  }
}

// The summary's values and the symbol report's rows of the run's symbol
// table, as print_summary and write_report would make them.
void make_symbol_texts(const AsmState& run, AsmState::SymbolTexts& texts, const std::atomic<bool>& abandon) noexcept {
  try {
    if (abandon) return;
    append_value_lines(run, texts.values);
    append_report_rows(run, texts.rows);
    texts.made = true;
  } catch (...) {
    texts.made = false;  // out of memory: they are made when needed
  }
}

void write_texts(AsmState& s, const std::string& listing, const std::string& object) {
  if (s.listing_file) s.listing_file->write(listing.data(), static_cast<std::streamsize>(listing.size()));
  if (s.object_named && s.object_file) s.object_file->write(object.data(), static_cast<std::streamsize>(object.size()));
}

// The run's listing and object file, where what is written of the pieces
// can be taken back; none when one of them cannot.
class Retraction {
 public:
  explicit Retraction(AsmState& s) {
    outputs_[0] = s.listing_file.get();
    outputs_[1] = s.object_named ? s.object_file.get() : nullptr;
    for (int i = 0; i < 2; ++i) {
      if (!outputs_[i]) continue;
      Retractable* r = retractable(outputs_[i]);
      if (!r) return;
      marks_[i] = r->written();
    }
    possible_ = true;
  }
  bool possible() const { return possible_; }
  // Takes back everything written since construction.
  void take_back() {
    for (int i = 0; i < 2; ++i)
      if (outputs_[i]) retractable(outputs_[i])->retract(marks_[i]);
  }

 private:
  std::ostream* outputs_[2] = {nullptr, nullptr};
  uint64_t marks_[2] = {0, 0};
  bool possible_ = false;
};

}  // namespace

struct ParallelPass2::Impl {
  std::string_view text;
  PieceHelpers* helpers = nullptr;
  std::vector<Checkpoint> checkpoints;
  int32_t lines = 0;  // pass 1 read
  std::vector<Piece> pieces;
  std::atomic<bool> abandon{false};
  AsmState::SymbolTexts symbol_texts;

  // A helper still at work writes into its piece: when the run leaves by
  // an exception, the pieces stay until every helper has let go of them.
  ~Impl() {
    abandon = true;
    if (helpers) helpers->wait();
  }

  // Cuts pass 2 into `count` pieces at the checkpoints, the first `first`
  // sixteenths as long as the second, each helper's piece `growth`
  // sixteenths longer than the one before it. The run assembles the first
  // with everything at hand, the helpers theirs with cold caches. When the
  // run writes their pieces as they come in, the pieces grow, so that they
  // come in one after the other; otherwise the run's piece is a quarter
  // longer than theirs.
  void cut(const AsmState& s, unsigned count, std::size_t first, std::size_t growth) {
    pieces.assign(1, Piece{});
    pieces[0].object_address = s.object_address;
    const PieceShares shares(count, first, growth);
    for (const Checkpoint& mark : checkpoints) {
      const auto target = 1 + static_cast<int32_t>(shares.end_of(pieces.size() - 1, static_cast<std::size_t>(lines)));
      if (pieces.size() == count || mark.line_number < target) continue;
      Piece next;
      next.offset = mark.offset;
      next.line_number = mark.line_number;
      next.location_counter = next.object_address = mark.location_counter;
      pieces.back().lines = static_cast<std::size_t>(mark.line_number - pieces.back().line_number);
      pieces.back().bytes = mark.offset - pieces.back().offset;
      pieces.push_back(std::move(next));
    }
    pieces.back().last = true;
    pieces.back().bytes = text.size() - pieces.back().offset;
  }
};

ParallelPass2::ParallelPass2(std::string_view text, PieceHelpers& helpers) : impl_(std::make_unique<Impl>()) {
  impl_->text = text;
  impl_->helpers = &helpers;
}

ParallelPass2::~ParallelPass2() = default;

void ParallelPass2::after_line(const AsmState& s, std::size_t offset) {
  impl_->lines = s.line_number - 1;
  if (may_cut_after(s)) add_checkpoint(s.line_number, s.location_counter, offset);
}

void ParallelPass2::add_checkpoint(int32_t line_number, uint16_t location_counter, std::size_t offset) {
  Impl& m = *impl_;
  m.lines = std::max(m.lines, line_number - 1);
  const int32_t since = m.checkpoints.empty() ? line_number : line_number - m.checkpoints.back().line_number;
  if (since >= kCheckpointSpacing) m.checkpoints.push_back(Checkpoint{offset, line_number, location_counter});
}

void ParallelPass2::lines_read(int32_t lines) { impl_->lines = std::max(impl_->lines, lines); }

std::size_t ParallelPass2::assemble(AsmState& s) {
  Impl& m = *impl_;
  if (s.io.observer || !s.keep_reading || !s.no_error) return 0;
  const auto count = std::min<std::size_t>({m.helpers->count() + 1, kMaxPieces,
                                            static_cast<std::size_t>(m.lines / kPieceLines)});
  if (count < 2) return 0;
  if (Retraction(s).possible())
    m.cut(s, static_cast<unsigned>(count), 16, 1);
  else
    m.cut(s, static_cast<unsigned>(count), 20, 0);
  if (m.pieces.size() < 2) return 0;
  update_equ_filter(s);  // the helpers only read it
  std::vector<std::function<void()>> jobs;
  for (std::size_t i = 1; i < m.pieces.size(); ++i)
    jobs.emplace_back([&m, &s, i] { assemble_piece(s, m.text, m.pieces[i], m.abandon); });
  // Behind the pieces, for the first helper done with its piece: the
  // summary's values and the symbol report's rows, which stay as they are
  // made when pass 2 goes through in pieces (no piece changes the symbol
  // table, and the run's piece, before it would, stops the helpers).
  const std::size_t texts_job = jobs.size();
  jobs.emplace_back([&m, &s] { make_symbol_texts(s, m.symbol_texts, m.abandon); });
  m.abandon = false;
  m.helpers->start(std::move(jobs), /*last=*/true);
  // A name the first piece enters into the symbol table would change it
  // under the helpers' eyes: they are stopped first, and the serial pass
  // goes on.
  s.before_table_change = [&m] {
    m.abandon = true;
    m.helpers->wait();
  };

  // The first piece, on the run's state, exactly as the serial loop.
  const Piece& second = m.pieces[1];
  SourceReader reader(m.text);
  for (int32_t read = 1; read < second.line_number && s.keep_reading && reader.next_line(s.line_buf); ++read)
    assemble_source_line(s);
  const bool first_clean = s.no_error && s.keep_reading && s.pass == 1;
  s.before_table_change = nullptr;
  // The serial loop goes on only once no helper runs any more: it may
  // enter names into the symbol table that the helpers read.
  auto serial_from = [&m](std::size_t offset) {
    m.abandon = true;
    m.helpers->release();
    return offset;
  };
  std::string first_listing, first_object;
  if (!first_clean || m.abandon || !first_piece_joins(s, second) ||
      !format_waiting_records(s, first_listing, first_object))
    return serial_from(second.offset);

  // The first piece's waiting records, then each helper's piece, are
  // written as soon as the piece is done, while the later ones are still
  // being assembled, where the outputs can take them back: if a piece did
  // not run to its end, or does not begin as the one before it ended, what
  // was written of the pieces is taken back, and the serial loop goes on
  // where the first piece ended, its records still waiting in the queue.
  // Other outputs get the texts once every piece holds.
  Retraction retraction(s);
  const bool early = retraction.possible();
  if (early) write_texts(s, first_listing, first_object);
  for (std::size_t i = 1; i < m.pieces.size(); ++i) {
    m.helpers->wait_for(i - 1);
    Piece& p = m.pieces[i];
    if (!p.done || (i > 1 && !helper_piece_joins(m.pieces[i - 1], p))) {
      if (early) retraction.take_back();
      return serial_from(second.offset);
    }
    if (early) {
      write_texts(s, p.listing, p.object);
      std::string().swap(p.listing);  // written: its memory serves the rest of the run
      std::string().swap(p.object);
    }
  }
  m.helpers->wait_for(texts_job);
  if (m.symbol_texts.made) s.symbol_texts = std::move(m.symbol_texts);
  m.helpers->release();  // no more pieces this run: the helpers may end while the run ends
  if (!early) {
    write_texts(s, first_listing, first_object);
    for (std::size_t i = 1; i < m.pieces.size(); ++i) write_texts(s, m.pieces[i].listing, m.pieces[i].object);
  }

  // The run's state as the serial loop leaves it after the last line.
  s.record_count = 0;  // its records are written
  const Piece& last = m.pieces.back();
  s.location_counter = last.end_location_counter;
  s.object_address = last.end_object_address;
  s.last_data_kind = last.end_data_kind;
  s.last_data_text = last.end_data_text;
  for (std::size_t i = 1; i < m.pieces.size(); ++i) s.end_pending = s.end_pending && m.pieces[i].end_pending;
  s.line_number = last.end_line_number;
  s.code_word = last.end_code_word;
  s.length_code = last.end_length_code;
  return m.text.size();
}

}  // namespace kasm51

#else  // no threads: pass 2 is always serial

namespace kasm51 {

struct ParallelPass2::Impl {};

ParallelPass2::ParallelPass2(std::string_view, PieceHelpers&) {}
ParallelPass2::~ParallelPass2() = default;
void ParallelPass2::after_line(const AsmState&, std::size_t) {}
void ParallelPass2::add_checkpoint(int32_t, uint16_t, std::size_t) {}
void ParallelPass2::lines_read(int32_t) {}
std::size_t ParallelPass2::assemble(AsmState&) { return 0; }

}  // namespace kasm51

#endif
