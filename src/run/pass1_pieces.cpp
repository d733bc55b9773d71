// Pass1Pieces: cutting the source, the workers' notes, and telling them
// again.
#include "run/pass1_pieces.h"

#if KASM51_THREADS

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/source_reader.h"
#include "base/string_sink.h"
#include "operands/symbols.h"
#include "run/parallel_pass.h"
#include "run/piece_helpers.h"
#include "run/source_line.h"
#include "scan/normalize.h"
#include "statements/directives.h"

namespace kasm51 {

namespace {

// A counter as a worker has it: from its piece's beginning, or its own.
struct Counter {
  uint16_t value = 0;
  bool absolute = false;

  uint16_t at(uint16_t piece_begins) const {
    return absolute ? value : static_cast<uint16_t>(piece_begins + value);
  }
};

// A place behind a line where pass 2 may be cut, as a worker saw it.
struct Cut {
  int32_t line_number = 0;  // of the line behind it, from the piece's beginning
  Counter counter;
  std::size_t offset = 0;  // from the piece's beginning
};

// One piece of pass 1 (not the first), and what its worker made of it.
struct Piece {
  std::size_t offset = 0, end = 0;  // of its text

  bool ran = false;                 // the worker got through (no exception)
  Pass1Notes notes;
  std::vector<Cut> cuts;
  int32_t lines = 0;                // lines it assembled
  std::size_t stopped_at = 0;       // the offset, from the piece's beginning, of the lines it left
  bool stopped = false;             // it left lines to the serial pass
  Counter end_counter;              // after its last line
  uint16_t code_word = 0;
  int16_t length_code = 0;
  bool end_pending = true;
};

// A length code no statement leaves: a worker's, until a line of its piece
// sets one.
constexpr int16_t kLengthNotKnown = 4;

// What a line changes of the state that the next line reads, kept so that
// a worker can leave a line to the serial pass as if it had not begun it.
struct LineStart {
  uint16_t location_counter;
  bool counter_absolute;
  uint16_t code_word;
  int16_t length_code;
  bool end_pending;
  int32_t line_number;
  std::size_t notes, names;
};

// Assembles a piece of pass 1 on a state of its own, noting what the run
// must do (see pass1_pieces.h). `abandon` tells that it is no longer wanted.
void note_piece(const AsmState& run, std::string_view text, Piece& piece,
                const std::atomic<bool>& abandon) noexcept {
  try {
    std::string messages;  // nothing is written here: errors are noted
    StringSinkStream console(messages);
    AsmState w(AsmIo{&console, nullptr, &console, nullptr, nullptr, nullptr});
    PassWorker worker;
    worker.run = &run;
    worker.notes = &piece.notes;
    w.worker = &worker;
    w.pass = 0;
    w.line_number = 1;
    w.object_named = run.object_named;
    // An empty statement keeps the length code of the line before it, which
    // moves the counter; before the piece's first line that sets one, that
    // is the previous piece's, not known here.
    w.length_code = kLengthNotKnown;
    // Room for the notes, guessed from the piece's size (a usual program
    // notes a name for every 40 bytes or so), so that they do not grow
    // and copy on the way.
    const std::size_t bytes = piece.end - piece.offset;
    piece.notes.notes.reserve(bytes / 32);
    piece.notes.names.reserve(bytes / 6);
    piece.notes.noted.reserve(bytes / 32);

    SourceReader reader(text.substr(piece.offset, piece.end - piece.offset));
    for (;;) {
      const LineStart before{w.location_counter, worker.counter_absolute, w.code_word, w.length_code,
                             w.end_pending, w.line_number, piece.notes.notes.size(), piece.notes.names.size()};
      const std::size_t line_offset = reader.offset();
      if (!reader.next_line(w.line_buf)) break;
      assemble_source_line(w);
      if (worker.stop || abandon || w.length_code == kLengthNotKnown) {
        // The line is left to the serial pass, with the rest of the piece.
        piece.notes.notes.resize(before.notes);
        piece.notes.names.resize(before.names);
        w.location_counter = before.location_counter;
        worker.counter_absolute = before.counter_absolute;
        w.code_word = before.code_word;
        w.length_code = before.length_code;
        w.end_pending = before.end_pending;
        w.line_number = before.line_number;
        piece.stopped = true;
        piece.stopped_at = line_offset;
        break;
      }
      ++piece.lines;
      // Only the places the run may take as checkpoints are kept.
      if (may_cut_after(w) && (piece.cuts.empty() || w.line_number - piece.cuts.back().line_number >= kCheckpointSpacing))
        piece.cuts.push_back(Cut{w.line_number, Counter{w.location_counter, worker.counter_absolute}, reader.offset()});
      if (!w.keep_reading) break;  // the error is noted; telling it ends the reading
    }
    piece.end_counter = Counter{w.location_counter, worker.counter_absolute};
    piece.code_word = w.code_word;
    piece.length_code = w.length_code;
    piece.end_pending = w.end_pending;
    piece.ran = true;
  } catch (...) {
    piece.ran = false;  // out of memory: the serial pass reports it
  }
}

// The most names the symbol index is sized for ahead of pass 1's notes.
constexpr std::size_t kIndexAhead = std::size_t{1} << 16;

// The first piece's length and the growth of the helpers' pieces when the
// helpers begin early (Impl::cut).
constexpr std::size_t kEarlyFirst = 8, kEarlyGrowth = 1;

// Where in `text` (the run's own piece) the lines begin that cannot define
// an EQU text: behind the line that holds the letters "equ", in any case,
// for the last time. A definition spells them, or has them from an EQU
// text (checked apart: equ_texts_spell_equ). 0 when no line holds them.
std::size_t equ_quiet_from(std::string_view text) {
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  for (std::size_t i = text.size(); i >= 3; --i) {
    if (lower(text[i - 3]) == 'e' && lower(text[i - 2]) == 'q' && lower(text[i - 1]) == 'u') {
      const std::size_t lf = text.find('\n', i);
      return lf == std::string_view::npos ? text.size() : lf + 1;
    }
  }
  return 0;
}

// Whether an EQU text holds "equ": put into a line, it could make the line
// a definition.
bool equ_texts_spell_equ(const AsmState& s) {
  for (const EquEntry& e : s.equ_list) {
    for (std::size_t i = 0; i + 3 <= e.text.size(); ++i) {
      const auto at = [&](std::size_t k) { return static_cast<char>(e.text[k] | 0x20); };
      if (at(i) == 'e' && at(i + 1) == 'q' && at(i + 2) == 'u') return true;
    }
  }
  return false;
}

// Tells a note again on the run's state, at the line and counter it came
// with. The piece's first line is `first_line`, its counter `begins`.
void tell(AsmState& s, const Piece& piece, const Pass1Note& note, int32_t first_line, uint16_t begins) {
  s.line_number = first_line + note.line - 1;
  s.location_counter = Counter{note.counter, note.absolute}.at(begins);
  switch (note.kind) {
    case Pass1Note::kLookup:
    case Pass1Note::kDefine:
      lookup_symbol(s, std::string_view(piece.notes.names).substr(note.name_at, note.name_size),
                    note.kind == Pass1Note::kDefine);
      break;
    case Pass1Note::kError: report_error(s, note.code); break;
    case Pass1Note::kOrigin: set_origin(s, note.address); break;
  }
}

}  // namespace

struct Pass1Pieces::Impl {
  std::string_view text;
  PieceHelpers* helpers = nullptr;
  ParallelPass2* pass2 = nullptr;
  std::vector<Piece> pieces;
  std::atomic<bool> abandon{false};

  // A helper still at work writes into its piece: when the run leaves by
  // an exception, the pieces stay until every helper has let go of them.
  ~Impl() {
    abandon = true;
    if (helpers) helpers->wait();
  }

  // Cuts the text (up to a Ctrl-Z) at line ends into `count` pieces, the
  // first `first` sixteenths as long as the second, each helper's piece
  // `growth` sixteenths longer than the one before it.
  void cut(std::size_t count, std::size_t first, std::size_t growth) {
    const std::size_t size = std::min(text.find('\x1a'), text.size());
    const PieceShares shares(count, first, growth);
    pieces.clear();
    std::size_t begin = 0;
    for (std::size_t i = 0; i < count && begin < size; ++i) {
      std::size_t end = i + 1 == count ? size : shares.end_of(i, size);
      if (end < size) {
        const std::size_t lf = text.find('\n', std::max(end, begin + 1) - 1);
        end = lf == std::string_view::npos ? size : std::min(lf + 1, size);
      }
      if (end <= begin) continue;
      Piece p;
      p.offset = begin;
      p.end = end;
      pieces.push_back(std::move(p));
      begin = end;
    }
  }
};

Pass1Pieces::Pass1Pieces(std::string_view text, PieceHelpers& helpers, ParallelPass2& pass2)
    : impl_(std::make_unique<Impl>()) {
  impl_->text = text;
  impl_->helpers = &helpers;
  impl_->pass2 = &pass2;
}

Pass1Pieces::~Pass1Pieces() = default;

std::size_t Pass1Pieces::assemble(AsmState& s) {
  Impl& m = *impl_;
  if (s.io.observer || s.pass != 0) return 0;
  const std::size_t count = std::min({m.helpers->count() + 1, kMaxPieces, m.text.size() / kPieceBytes});
  if (count < 2) return 0;
  // The helpers may begin early when the EQU texts (usually the first
  // lines of a program, if there are any) are defined early in what would
  // be a first piece a quarter as long as the others: the run's piece then
  // gets longer, and each helper's piece a little longer than the one
  // before, so that the pieces come in one after the other to be told.
  const std::size_t late_first = m.text.size() / (4 * count - 3);
  const bool early = equ_quiet_from(m.text.substr(0, late_first)) < late_first / 2;
  m.cut(count, early ? kEarlyFirst : 4, early ? kEarlyGrowth : 0);
  if (m.pieces.size() < 2) return 0;

  // The first piece, on the run's state, exactly as the serial loop. The
  // helpers read the run's EQU texts: they start once the run has gone
  // past every line of its piece that could define one, and assemble their
  // pieces meanwhile. (Pass 1 of a helper reads nothing else of the run.)
  const std::size_t first_end = m.pieces[1].offset;
  const std::size_t quiet = equ_quiet_from(m.text.substr(0, first_end));
  bool started = false, quiet_checked = false;
  auto start = [&m, &s, &started] {
    update_equ_filter(s);
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 1; i < m.pieces.size(); ++i)
      jobs.emplace_back([&m, &s, i] { note_piece(s, m.text, m.pieces[i], m.abandon); });
    m.abandon = false;
    m.helpers->start(std::move(jobs));
    started = true;
  };
  // Before the serial pass goes on (it may define EQU texts, which the
  // workers read), the workers are stopped and waited for.
  auto serial_from = [&m](std::size_t offset) {
    m.abandon = true;
    m.helpers->wait();
    return offset;
  };
  SourceReader first(m.text.substr(0, first_end));
  for (;;) {
    if (!quiet_checked && first.offset() >= quiet) {
      quiet_checked = true;
      if (s.keep_reading && s.no_error && !equ_texts_spell_equ(s)) start();
    }
    if (!s.keep_reading || !first.next_line(s.line_buf)) break;
    assemble_source_line(s);
    m.pass2->after_line(s, first.offset());
  }
  if (!s.keep_reading || !s.no_error) return serial_from(first_end);
  if (!started) start();  // the EQU texts are all known by now

  // Each piece is told as soon as its worker is done.
  for (std::size_t i = 1; i < m.pieces.size(); ++i) {
    m.helpers->wait_for(i - 1);
    const Piece& p = m.pieces[i];
    if (i == 1) {
      // Room for the symbols of all pieces, guessed from the first, so that
      // the list fills without growing (and copying) on the way. (Memory
      // taken is touched only as it fills.) The index is sized for the
      // names defined, as many for each byte as in the first piece, up to
      // a bound (it is touched whole, and grows by itself past it). Both
      // are only room made ahead: when it cannot be had, they grow as
      // they fill.
      std::size_t defined = 0;
      for (const Pass1Note& note : p.notes.notes) defined += note.kind == Pass1Note::kDefine;
      const std::size_t bytes = std::max<std::size_t>(p.end - p.offset, 1);
      const std::size_t names = defined * (m.text.size() - p.offset) / bytes;
      try {
        s.symbol_list.reserve(s.symbol_list.size() + p.notes.notes.size() * (m.pieces.size() - 1) * 5 / 4);
        s.symbol_index.reserve(s.symbol_index.size() + std::min(names, kIndexAhead));
      } catch (const std::bad_alloc&) {
      }
    }
    // Behind an error a piece's lines may read otherwise than its worker
    // read them; the serial pass takes over.
    if (!p.ran || !s.no_error) return serial_from(p.offset);
    const int32_t first_line = s.line_number;
    const uint16_t begins = s.location_counter;
    for (const Pass1Note& note : p.notes.notes) {
      tell(s, p, note, first_line, begins);
      if (!s.keep_reading) return serial_from(m.text.size());  // "BAD ORG" or an error that ends the reading
    }
    s.line_number = first_line + p.lines;
    s.location_counter = p.end_counter.at(begins);
    if (p.length_code != kLengthNotKnown) {
      // The statement result the piece's last statement left. (The code
      // word of a line that sets none stays, too, from the line before; it
      // goes into no record, so only the length code needs to be right.)
      s.code_word = p.code_word;
      s.length_code = p.length_code;
    }
    s.end_pending = s.end_pending && p.end_pending;
    for (const Cut& cut : p.cuts) {
      if (!s.no_error) break;
      m.pass2->add_checkpoint(first_line + cut.line_number - 1, cut.counter.at(begins), p.offset + cut.offset);
    }
    m.pass2->lines_read(s.line_number - 1);
    if (p.stopped) return serial_from(p.offset + p.stopped_at);
  }
  return m.text.size();
}

}  // namespace kasm51

#else  // no threads: pass 1 is always serial

namespace kasm51 {

struct Pass1Pieces::Impl {};

Pass1Pieces::Pass1Pieces(std::string_view, PieceHelpers&, ParallelPass2&) {}
Pass1Pieces::~Pass1Pieces() = default;
std::size_t Pass1Pieces::assemble(AsmState&) { return 0; }

}  // namespace kasm51

#endif
