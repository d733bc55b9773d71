// Pass2Pieces: the checkpoints, the helpers, the pieces and their joins.
#include "run/pass2_pieces.h"

#if KASM51_THREADS

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/source_reader.h"
#include "base/string_sink.h"
#include "operands/symbols.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "run/line_cursor.h"
#include "run/locking.h"
#include "run/piece_helpers.h"
#include "run/source_line.h"
#include "scan/normalize.h"

namespace kasm51 {

namespace {

// A place where pass 2 may be cut: the line that begins there.
struct Checkpoint {
  std::size_t offset = 0;  // in the source text, as SourceReader::offset() gives it
  int32_t line_number = 0;
  uint16_t location_counter = 0;  // in pass 1, before the line
  uint64_t records = 0;           // pass 2 queues before the line, as pass 1 counts them
};

// How many records wait in the queue after `records` were queued: the
// queue is written when a record comes to a full one.
uint16_t queued_after(uint64_t records) {
  return records == 0 ? 0 : static_cast<uint16_t>((records - 1) % kRecordCapacity + 1);
}

// One piece of pass 2: where it begins, and what a helper ended it with.
struct Piece {
  std::size_t offset = 0;
  std::size_t bytes = 0;  // of the source text
  std::size_t lines = 0;  // the last piece runs to the end of the text
  bool last = false;
  // As pass 1 saw it: after an instruction, whose record left the object
  // file's next address on the counter and the listing's list state clear.
  LineCursor begin;

  bool done = false;  // ran to its end without a stop
  std::string listing, object;
  // Where the serial pass, too, has written its texts by the piece's end:
  // at the last batch written in the piece (`flushed`), with the object
  // file's next address and the list state then; behind it, the records
  // that still wait in the queue at its end.
  bool flushed = false;
  std::size_t flushed_listing = 0, flushed_object = 0;
  LineCursor at_flush;
  std::vector<LineRecord> waiting;
  LineCursor end;  // as once every record is written (`queued` before that)
  StatementResult end_result;
  bool end_pending = true;
};

// The texts of the helpers' pieces, handed back once written and handed
// out again for the pieces to come. Every piece's texts wait for the run;
// freed, they would go back to the heap of the helper that made them (the
// C library keeps one for each thread), where only that helper could use
// them again, and texts of other sizes would leave holes around them. A
// text handed on keeps its memory, already in use, for the next piece, so
// the texts of a pass hold no more memory than those that wait at once.
class TextPool {
 public:
  // An empty text with room for `size` bytes, rounded up to a whole
  // 64 KiB so that pieces of about the same size fit in each other's.
  // Throws std::bad_alloc when memory runs out.
  std::string take(std::size_t size) {
    std::string text;
    {
      MutexLock lock(mutex_);
      if (!texts_.empty()) {
        text = std::move(texts_.back());
        texts_.pop_back();
      }
    }
    text.clear();
    text.reserve((size + kRoom - 1) / kRoom * kRoom);
    return text;
  }

  // `text` is written: it is empty afterwards.
  void give(std::string& text) noexcept {
    try {
      MutexLock lock(mutex_);
      texts_.push_back(std::move(text));
    } catch (const std::bad_alloc&) {
      // No room to keep it: it is freed.
    }
    std::string().swap(text);
  }

 private:
  static constexpr std::size_t kRoom = std::size_t{1} << 16;
  Mutex mutex_;
  std::vector<std::string> texts_ GUARDED_BY(mutex_);
};

// The recorder of a helper's state: it reads the run's symbols, changes
// nothing of the run, and stops at the first thing whose outcome only the
// serial pass knows: a name pass 1 did not define, or an ORG at counter 0
// (which reads the object file's next address, which depends on how many
// records were written before). An error stops the piece by itself.
class Pass2Recorder final : public Recorder {
 public:
  explicit Pass2Recorder(const AsmState& run) : Recorder(&run), run_(run) {}
  bool stopped() const { return stop_; }

  bool name(AsmState&, std::string_view name, bool, uint16_t, bool, uint16_t& result) override {
    if (find_predefined(name) != nullptr) return false;  // its value, or the error of defining it
    const NameIndex::Position at = run_.symbol_index.find(name);
    if (at == NameIndex::npos || run_.symbol_list[at].defined == 0) {
      stop_ = true;
      result = 0;
      return true;
    }
    result = run_.symbol_list[at].value;
    return true;
  }
  bool error(AsmState&, int16_t) override { return false; }
  bool origin(AsmState& s, uint16_t) override {
    if (s.cursor.location_counter != 0) return false;
    stop_ = true;
    return true;
  }
  void counter_set(AsmState&) override {}
  bool equ(AsmState&) override { return false; }  // pass 2 defines none

 private:
  const AsmState& run_;
  bool stop_ = false;
};

// The recorder of the run's own state while the helpers read its symbol
// table: a name it would enter or complete (a name pass 1 did not define)
// stops the helpers first, through `stop`.
class TableGuard final : public Recorder {
 public:
  explicit TableGuard(std::function<void()> stop) : Recorder(nullptr), stop_(std::move(stop)) {}

  bool name(AsmState& s, std::string_view name, bool define, uint16_t, bool, uint16_t&) override {
    if (!stop_ || (!define && find_predefined(name) != nullptr)) return false;
    const NameIndex::Position at = s.symbol_index.find(name);
    if (at == NameIndex::npos || s.symbol_list[at].defined == 0) {
      stop_();
      stop_ = nullptr;
    }
    return false;
  }
  bool error(AsmState&, int16_t) override { return false; }
  bool origin(AsmState&, uint16_t) override { return false; }
  void counter_set(AsmState&) override {}
  bool equ(AsmState&) override { return false; }

 private:
  std::function<void()> stop_;
};

// Assembles one piece (not the first) on a state of its own, as the serial
// line loop would from the piece's beginning, its records flushed into the
// piece's texts. `abandon` tells that the result is no longer wanted.
void assemble_piece(const AsmState& run, std::string_view text, Piece& piece, TextPool& listings,
                    TextPool& objects, const std::atomic<bool>& abandon) noexcept {
  try {
    std::string messages;  // read by no one: a message is a stop
    StringSinkStream console(messages);
    AsmState w(AsmIo{&console, nullptr, &console, nullptr, nullptr, nullptr});
    Pass2Recorder recorder(run);
    w.recorder = &recorder;
    w.pass = kPassTwo;
    w.object_named = run.object_named;
    set_cursor(w, piece.begin);
    piece.listing = listings.take(3 * piece.bytes + 256);  // a listing is about three times its source
    w.listing_file = std::make_unique<StringSinkStream>(piece.listing);
    if (run.object_named) {
      piece.object = objects.take(piece.bytes / 2 + 256);
      w.object_file = std::make_unique<StringSinkStream>(piece.object);
    }
    w.error_file = std::make_unique<StringSinkStream>(messages);
    // The records that wait in the serial queue here belong to the pieces
    // before: they stand in as empty comments, which write nothing, so
    // that this piece's batches are written where the serial pass writes
    // them.
    const uint16_t before = piece.begin.queued;
    for (uint16_t i = 0; i < before; ++i) w.record_buffer[i] = LineRecord{0, length::kComment, 0, std::string()};
    w.cursor.queued = before;

    SourceReader reader(text.substr(piece.offset, piece.bytes));  // (it looks for NULs in all it is given)
    bool ended = false;
    for (std::size_t read = 0; piece.last || read < piece.lines; ++read) {
      if (!reader.next_line(w.line_buf)) {
        ended = true;
        break;
      }
      const uint16_t queued = w.cursor.queued;
      assemble_source_line(w);
      if (recorder.stopped() || !w.no_error || !w.keep_reading || w.pass != kPassTwo || abandon) return;
      if (w.cursor.queued <= queued) {  // a batch was written (a line queues fewer than a batch)
        piece.flushed = true;
        piece.flushed_listing = piece.listing.size();
        piece.flushed_object = piece.object.size();
        piece.at_flush = cursor_of(w);
      }
    }
    if (piece.last != ended) return;  // the text ended before its piece did, or went on
    const uint16_t first_own = piece.flushed ? 0 : before;
    piece.waiting.assign(w.record_buffer.begin() + first_own, w.record_buffer.begin() + w.cursor.queued);
    const uint16_t queued = w.cursor.queued;
    flush_records(w);
    if (recorder.stopped() || !w.no_error) return;
    piece.end = cursor_of(w);
    piece.end.queued = queued;
    piece.end_result = result_of(w);
    piece.end_pending = w.end_pending;
    piece.done = true;
  } catch (...) {
    piece.done = false;  // out of memory: the serial pass goes on where the run's piece ended
  }
}

// The records waiting in the run's queue, formatted into texts of their
// own as flush_records would write them, and the cursor the run would hand
// on once they were written; the run's state is not changed. False when
// memory ran out.
bool format_waiting_records(const AsmState& s, std::string& listing, std::string& object,
                            LineCursor& cursor) noexcept {
  try {
    std::string messages;
    StringSinkStream console(messages);
    AsmState t(AsmIo{&console, nullptr, &console, nullptr, nullptr, nullptr});
    t.object_named = s.object_named;
    set_cursor(t, cursor_of(s));
    for (uint16_t i = 0; i < s.cursor.queued; ++i) t.record_buffer[i] = s.record_buffer[i];
    t.cursor.queued = s.cursor.queued;
    if (s.listing_file) t.listing_file = std::make_unique<StringSinkStream>(listing);
    if (s.object_named && s.object_file) t.object_file = std::make_unique<StringSinkStream>(object);
    flush_records(t);
    cursor = cursor_of(t);
    cursor.queued = s.cursor.queued;
    return true;
  } catch (...) {
    return false;
  }
}

#if KASM51_CHECKS
std::size_t defined_symbols(const AsmState& s) {
  return static_cast<std::size_t>(std::count_if(s.symbol_list.begin(), s.symbol_list.end(),
                                                [](const Symbol& sym) { return sym.defined != 0; }));
}
#endif

// Writes the part of a piece's texts between two sizes of each.
void write_parts(AsmState& s, const Piece& p, std::size_t listing_from, std::size_t object_from, std::size_t listing_to,
                 std::size_t object_to) {
  if (s.listing_file && listing_to > listing_from)
    s.listing_file->write(p.listing.data() + listing_from, static_cast<std::streamsize>(listing_to - listing_from));
  if (s.object_named && s.object_file && object_to > object_from)
    s.object_file->write(p.object.data() + object_from, static_cast<std::streamsize>(object_to - object_from));
}

void write_texts(AsmState& s, const std::string& listing, const std::string& object) {
  if (s.listing_file) s.listing_file->write(listing.data(), static_cast<std::streamsize>(listing.size()));
  if (s.object_named && s.object_file) s.object_file->write(object.data(), static_cast<std::streamsize>(object.size()));
}

}  // namespace

struct Pass2Pieces::Impl {
  std::string_view text;
  RunOptions options;
  PieceHelpers* helpers = nullptr;
  std::vector<Checkpoint> checkpoints;
  int32_t lines = 0;         // pass 1 read
  uint64_t records = 0;      // pass 2 queues for them (records_of_line)
  uint16_t counter = 0;      // behind them
  std::vector<Piece> pieces;
  TextPool listings, objects;  // for the helpers' pieces
  std::atomic<bool> abandon{false};

  // A helper still at work writes into its piece: when the run leaves by
  // an exception, the pieces stay until every helper has let go of them.
  ~Impl() {
    abandon = true;
    if (helpers) helpers->wait();
  }

  int32_t spacing() const { return std::max<int32_t>(1, options.piece_lines / 8); }

  // Cuts pass 2 into `count` pieces at the checkpoints, the run's own half
  // as long as the helpers': the run writes the helpers' texts once its
  // own piece is done, and the sooner it begins, the fewer wait.
  void cut(const AsmState& s, unsigned count) {
    pieces.assign(1, Piece{});
    pieces[0].begin.object_address = s.cursor.object_address;
    const PieceShares shares(count, 8);
    for (const Checkpoint& mark : checkpoints) {
      const auto target = 1 + static_cast<int32_t>(shares.end_of(pieces.size() - 1, static_cast<std::size_t>(lines)));
      if (pieces.size() == count || mark.line_number < target) continue;
      Piece next;
      next.offset = mark.offset;
      next.begin.line_number = mark.line_number;
      next.begin.location_counter = next.begin.object_address = mark.location_counter;
      next.begin.queued = queued_after(mark.records);
      pieces.back().lines = static_cast<std::size_t>(mark.line_number - pieces.back().begin.line_number);
      pieces.back().bytes = mark.offset - pieces.back().offset;
      pieces.push_back(std::move(next));
    }
    pieces.back().last = true;
    pieces.back().bytes = text.size() - pieces.back().offset;
  }

  std::size_t assemble(AsmState& s);
};

Pass2Pieces::Pass2Pieces(std::string_view text, const RunOptions& options, PieceHelpers& helpers)
    : impl_(std::make_unique<Impl>()) {
  impl_->text = text;
  impl_->options = options;
  impl_->helpers = &helpers;
}

Pass2Pieces::~Pass2Pieces() = default;

int32_t Pass2Pieces::checkpoint_spacing() const { return impl_->spacing(); }

void Pass2Pieces::after_line(const AsmState& s, std::size_t offset) {
  Impl& m = *impl_;
  m.lines = s.cursor.line_number - 1;
  m.records += records_of_line(m.counter, s);
  m.counter = s.cursor.location_counter;
  if (may_cut_after(s)) add_checkpoint(s.cursor.line_number, s.cursor.location_counter, offset, m.records);
}

void Pass2Pieces::add_checkpoint(int32_t line_number, uint16_t location_counter, std::size_t offset,
                                   uint64_t records) {
  Impl& m = *impl_;
  m.lines = std::max(m.lines, line_number - 1);
  const int32_t since = m.checkpoints.empty() ? line_number : line_number - m.checkpoints.back().line_number;
  if (since >= m.spacing()) m.checkpoints.push_back(Checkpoint{offset, line_number, location_counter, records});
}

void Pass2Pieces::lines_read(int32_t lines, uint64_t records, uint16_t location_counter) {
  Impl& m = *impl_;
  m.lines = std::max(m.lines, lines);
  m.records = records;
  m.counter = location_counter;
}

uint64_t Pass2Pieces::records_read() const { return impl_->records; }

std::size_t Pass2Pieces::assemble(AsmState& s) { return impl_->assemble(s); }

std::size_t Pass2Pieces::Impl::assemble(AsmState& s) {
  if (options.serial || !s.keep_reading || !s.no_error) return 0;
  const std::size_t threads = std::min(helpers->count() + 1, options.max_threads);
  const std::size_t count = options.pieces_for(1, static_cast<std::size_t>(std::max(lines, 0)), 1, threads);
  if (count < 2) return 0;
  cut(s, static_cast<unsigned>(count));
  if (pieces.size() < 2) return 0;
  update_equ_filter(s);  // the helpers only read it
  std::vector<std::function<void()>> jobs;
  for (std::size_t i = 1; i < pieces.size(); ++i)
    jobs.emplace_back([this, &s, i] { assemble_piece(s, text, pieces[i], listings, objects, abandon); });
  abandon = false;
  helpers->start(std::move(jobs), /*last=*/true, 2 * threads);
  // A name the first piece enters into the symbol table would change it
  // under the helpers' eyes: they are stopped first, and the serial pass
  // goes on.
  TableGuard guard([this] {
    abandon = true;
    helpers->wait();
  });
  // The serial loop goes on only once no helper runs any more: it may
  // enter names into the symbol table that the helpers read.
  auto serial_from = [this](std::size_t offset) {
    abandon = true;
    helpers->release();
    std::vector<Piece>().swap(pieces);
    return offset;
  };

#if KASM51_CHECKS
  const std::size_t symbols = s.symbol_list.size(), defined = defined_symbols(s);
#endif
  // The first piece, on the run's state, exactly as the serial loop.
  const std::size_t second_offset = pieces[1].offset;
  s.recorder = &guard;
  SourceReader reader(text);
  for (int32_t read = 1; read < pieces[1].begin.line_number && s.keep_reading && reader.next_line(s.line_buf); ++read)
    assemble_source_line(s);
  s.recorder = nullptr;
#if KASM51_CHECKS
  // The helpers read the symbol table: no name may enter it, nor be
  // completed, while they run (the guard stops them first).
  if (!abandon && (s.symbol_list.size() != symbols || defined_symbols(s) != defined)) {
    std::fprintf(stderr, "kasm51: the symbol table changed while the helpers of pass 2 read it\n");
    std::abort();
  }
#endif
  const bool first_clean = s.no_error && s.keep_reading && s.pass == kPassTwo;

  // The pieces are taken in order, as their helpers are done. A piece
  // holds when it ran to its end and began with the cursor the piece
  // before it ended with (the records waiting in the queue included); each
  // of its lines is then what the serial pass makes of it. When a piece
  // that holds wrote a batch, the serial pass has written everything
  // before that batch's end too, since the record that made it was queued
  // without an error: the run writes as much, and nothing more. When a
  // piece does not hold, the serial loop goes on where the piece before
  // it ended, with the records that wait in the serial queue there and
  // the object file's next address and the list state of the last batch
  // written. So the files never hold a byte the serial pass would not have
  // written by then.
  std::string first_listing, first_object;
  LineCursor first_end;
  if (!first_clean || abandon || !format_waiting_records(s, first_listing, first_object, first_end) ||
      !(first_end == pieces[1].begin))
    return serial_from(second_offset);
  bool first_written = false;
  std::size_t written = 1;  // the helpers' pieces before it are written whole
  std::size_t written_listing = 0, written_object = 0;  // of piece `written`
  std::size_t last_flush = 0;  // the last piece that held and wrote a batch; 0: none
  auto write_first = [&] {
    if (!first_written) write_texts(s, first_listing, first_object);
    first_written = true;
  };
  // Writes the pieces before `upto` whole, and piece `upto` up to the sizes.
  auto write_to = [&](std::size_t upto, std::size_t listing, std::size_t object) {
    write_first();
    for (; written < upto; ++written) {
      Piece& p = pieces[written];
      write_parts(s, p, written_listing, written_object, p.listing.size(), p.object.size());
      listings.give(p.listing);  // written: its memory serves the pieces to come
      objects.give(p.object);
      written_listing = written_object = 0;
    }
    if (upto < pieces.size()) {
      write_parts(s, pieces[upto], written_listing, written_object, listing, object);
      written_listing = listing;
      written_object = object;
    }
  };
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    helpers->wait_for(i - 1);
    Piece& p = pieces[i];
    if (!p.done || (i > 1 && !(pieces[i - 1].end == p.begin))) {
      // The serial loop goes on behind piece i - 1, as the serial pass
      // stands there.
      const Piece& before = pieces[i - 1];
      if (last_flush != 0) {
        s.cursor.queued = 0;
        const LineCursor& at = pieces[last_flush].at_flush;
        s.cursor.object_address = at.object_address;
        s.cursor.last_data_kind = at.last_data_kind;
        s.cursor.last_data_text = at.last_data_text;
      }
      for (std::size_t k = std::max<std::size_t>(last_flush, 1); k < i; ++k)
        for (const LineRecord& r : pieces[k].waiting) s.record_buffer[s.cursor.queued++] = r;
      if (i > 1) {
        s.cursor.line_number = before.end.line_number;
        s.cursor.location_counter = before.end.location_counter;
        set_result(s, before.end_result);
        for (std::size_t k = 1; k < i; ++k) s.end_pending = s.end_pending && pieces[k].end_pending;
      }
      return serial_from(p.offset);
    }
    if (p.flushed) {
      write_to(i, p.flushed_listing, p.flushed_object);
      last_flush = i;
    }
    helpers->retire(i);
  }
  helpers->release();  // no more pieces this run: the helpers may end while the run ends
  write_to(pieces.size(), 0, 0);

  // The run's state as the serial loop leaves it after the last line, its
  // records written (as the symbol report's flush would write them).
  const Piece& last = pieces.back();
  set_cursor(s, last.end);
  s.cursor.queued = 0;
  set_result(s, last.end_result);
  for (std::size_t i = 1; i < pieces.size(); ++i) s.end_pending = s.end_pending && pieces[i].end_pending;
  if (options.held) options.held->pass2 = pieces.size();
  std::vector<Piece>().swap(pieces);
  return text.size();
}

}  // namespace kasm51

#else  // no threads: pass 2 is always serial

namespace kasm51 {

struct Pass2Pieces::Impl {};

Pass2Pieces::Pass2Pieces(std::string_view, const RunOptions&, PieceHelpers&) {}
Pass2Pieces::~Pass2Pieces() = default;
int32_t Pass2Pieces::checkpoint_spacing() const { return 1; }
void Pass2Pieces::after_line(const AsmState&, std::size_t) {}
void Pass2Pieces::add_checkpoint(int32_t, uint16_t, std::size_t, uint64_t) {}
void Pass2Pieces::lines_read(int32_t, uint64_t, uint16_t) {}
uint64_t Pass2Pieces::records_read() const { return 0; }
std::size_t Pass2Pieces::assemble(AsmState&) { return 0; }

}  // namespace kasm51

#endif
