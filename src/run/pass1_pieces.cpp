// Pass1Pieces: cutting the source, the helpers' notes, and telling them
// again.
#include "run/pass1_pieces.h"

#if KASM51_THREADS

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/source_reader.h"
#include "base/string_sink.h"
#include "operands/symbols.h"
#include "run/pass2_pieces.h"
#include "run/line_cursor.h"
#include "run/piece_helpers.h"
#include "run/source_line.h"
#include "scan/normalize.h"
#include "statements/directives.h"

namespace kasm51 {

namespace {

// What a helper tells of its piece, in order, for the run to tell again on
// its own state: each lookup and definition of a name, each error and each
// ORG, with the line and the counter it came with.
struct Pass1Note {
  enum Kind : uint8_t { kLookup, kDefine, kError, kOrigin };
  Kind kind = kLookup;
  bool absolute = false;   // the counter is the piece's own, not from its beginning on
  uint8_t name_size = 0;   // kLookup, kDefine: a name is part of a line, at most 119 characters
  uint16_t counter = 0;    // location_counter, or a DATA name's value
  uint16_t value = 0;      // kError: the error code; kOrigin: the ORG's address
  int32_t line = 0;        // line_number, from 1 at the piece's beginning
  uint32_t name_at = 0;    // kLookup, kDefine: in Pass1Notes::names

  bool operator==(const Pass1Note&) const = default;
};

// What a piece leaves for the run to tell. (It waits until the run has
// told it, so it holds nothing the helper alone needs.)
struct Pass1Notes {
  std::vector<Pass1Note> notes;
  std::string names;
};

// A counter as a helper has it: from its piece's beginning, or its own.
struct Counter {
  uint16_t value = 0;
  bool absolute = false;

  uint16_t at(uint16_t piece_begins) const {
    return absolute ? value : static_cast<uint16_t>(piece_begins + value);
  }
};

// The recorder of a helper's state in pass 1: lookups, errors and ORG are
// noted, not made; an EQU stops the piece. The piece begins with counter 0:
// before its first ORG the counter counts from the piece's beginning (the
// run adds where the piece begins once it knows), after it, it is the
// counter itself (`absolute`).
class Pass1Recorder final : public Recorder {
  void note(Pass1Note::Kind kind, const AsmState& s, uint16_t counter, bool absolute, uint16_t value) {
    Pass1Note n;
    n.kind = kind;
    n.absolute = absolute;
    n.counter = counter;
    n.value = value;
    n.line = s.cursor.line_number;
    notes_.notes.push_back(n);
  }

 public:
  Pass1Recorder(const AsmState& run, Pass1Notes& notes, std::size_t names = 0) : Recorder(&run), notes_(notes) {
    noted_.reserve(names);
  }

  bool stopped() const { return stop_; }
  bool absolute() const { return absolute_; }
  void set_absolute(bool absolute) { absolute_ = absolute; }

  // The value of every name looked up (which pass 1 never reads: it goes
  // only into a statement's code, and every check of a value waits for
  // pass 2). A build with checks assembles every line with two answers.
  void set_answer(uint16_t answer) { answer_ = answer; }

  bool name(AsmState& s, std::string_view name, bool define, uint16_t value, bool fixed,
            uint16_t& result) override {
    result = answer_;
    if (name.size() > 255) {  // longer than a note holds (no line is): left to the serial pass
      stop_ = true;
      return true;
    }
    // A lookup of a built-in name changes nothing; nor does one of a name
    // already noted (see noted_).
    const uint64_t key = NameIndex::key_of(name);
    if (!define && (find_predefined(name) != nullptr || noted_.find(name, key) != NameIndex::npos)) return true;
    noted_.emplace(name, key, 0);
    note(define ? Pass1Note::kDefine : Pass1Note::kLookup, s, value, fixed || absolute_, 0);
    notes_.notes.back().name_at = static_cast<uint32_t>(notes_.names.size());
    notes_.notes.back().name_size = static_cast<uint8_t>(name.size());
    notes_.names.append(name);
    return true;
  }
  bool error(AsmState& s, int16_t code) override {
    // Told again by the run, in its place.
    note(Pass1Note::kError, s, 0, false, static_cast<uint16_t>(code));
    return true;
  }
  bool origin(AsmState& s, uint16_t address) override {
    // The counter is not known yet: the run sets the origin when it tells
    // the note again.
    note(Pass1Note::kOrigin, s, s.cursor.location_counter, absolute_, address);
    return true;
  }
  void counter_set(AsmState&) override { absolute_ = true; }
  bool equ(AsmState&) override {
    // An EQU text changes how the lines behind it read, and the helper
    // reads the run's: it leaves the line and the rest of its piece to
    // the serial pass.
    stop_ = true;
    return true;
  }

 private:
  Pass1Notes& notes_;
  // The names already noted: a later lookup of one is not noted again. By
  // then the run has entered the name, and a lookup of a name entered only
  // returns its value (or, for one not yet defined, stores a counter the
  // definition replaces), which pass 1 never reads.
  NameIndex noted_;
  bool stop_ = false;
  bool absolute_ = false;
  uint16_t answer_ = 0;
};

// A place behind a line where pass 2 may be cut, as a helper saw it.
struct Cut {
  int32_t line_number = 0;  // of the line behind it, from the piece's beginning
  Counter counter;
  std::size_t offset = 0;   // from the piece's beginning
  uint64_t records = 0;     // pass 2 queues before it, from the piece's beginning
};

// One piece of pass 1 (not the first), and what its helper made of it.
struct Piece {
  std::size_t offset = 0, end = 0;  // of its text

  bool ran = false;                 // the helper got through (no exception)
  Pass1Notes notes;
  std::vector<Cut> cuts;
  std::size_t stopped_at = 0;       // the offset, from the piece's beginning, of the lines it left
  bool stopped = false;             // it left lines to the serial pass
  LineCursor end_cursor;            // after its last line; line_number from 1 at its beginning
  uint64_t records = 0;             // pass 2 queues for its lines (records_of_line)
  bool end_absolute = false;        // the end cursor's counter is the piece's own
  StatementResult end_result;
  bool end_pending = true;
};

// A length code no statement leaves: a helper's, until a line of its piece
// sets one.
constexpr int16_t kLengthNotKnown = 4;

// Where a helper's line began, so that it can leave the line to the serial
// pass as if it had not begun it.
struct LineStart {
  LineCursor cursor;
  StatementResult result;
  bool absolute = false, end_pending = true;
  std::size_t notes = 0, names = 0;

  static LineStart of(const AsmState& w, const Pass1Recorder& r, const Pass1Notes& n) {
    return LineStart{cursor_of(w), result_of(w), r.absolute(), w.end_pending, n.notes.size(), n.names.size()};
  }
  void restore(AsmState& w, Pass1Recorder& r, Pass1Notes& n) const {
    set_cursor(w, cursor);
    set_result(w, result);
    r.set_absolute(absolute);
    w.end_pending = end_pending;
    n.notes.resize(notes);
    n.names.resize(names);
  }
};

#if KASM51_CHECKS
// What a line of a helper's piece leaves, for the check below.
struct LineOutcome {
  LineCursor cursor;
  StatementResult result;
  bool absolute, end_pending, no_error, keep_reading, stopped;
  int32_t error_count;
  std::vector<int16_t> errors;

  static LineOutcome of(const AsmState& w, const Pass1Recorder& r, const Pass1Notes& n, std::size_t from) {
    LineOutcome o{cursor_of(w), result_of(w), r.absolute(), w.end_pending, w.no_error, w.keep_reading,
                  r.stopped(), w.error_count, {}};
    for (std::size_t i = from; i < n.notes.size(); ++i)
      if (n.notes[i].kind == Pass1Note::kError) o.errors.push_back(static_cast<int16_t>(n.notes[i].value));
    return o;
  }
  // All but the code word, which holds values: pass 1 writes it nowhere.
  bool same(const LineOutcome& o) const {
    return cursor == o.cursor && result.length_code == o.result.length_code && absolute == o.absolute &&
           end_pending == o.end_pending && no_error == o.no_error && keep_reading == o.keep_reading &&
           stopped == o.stopped && error_count == o.error_count && errors == o.errors;
  }
};

// The design rests on pass 1 reading no value of a name. In a build with
// checks every line of a helper's piece is assembled a second time, from
// where it began, with every name worth FFFFh instead of 0: it must leave
// the same cursor, length code, flags and errors, or the run fails loudly.
void check_line_reads_no_value(AsmState& w, Pass1Recorder& r, const Pass1Notes& n, const LineOutcome& before,
                               std::size_t notes_before, const std::string& line) {
  const LineOutcome first = LineOutcome::of(w, r, n, notes_before);
  Pass1Notes scratch;
  Pass1Recorder probe(*w.recorder->tables_of(), scratch);
  probe.set_absolute(before.absolute);
  probe.set_answer(0xFFFF);
  set_cursor(w, before.cursor);
  set_result(w, before.result);
  w.end_pending = before.end_pending;
  w.no_error = before.no_error;
  w.keep_reading = before.keep_reading;
  w.error_count = before.error_count;
  w.line_buf = line;
  w.recorder = &probe;
  assemble_source_line(w);
  w.recorder = &r;
  const LineOutcome second = LineOutcome::of(w, probe, scratch, 0);
  if (!second.same(first)) {
    std::fprintf(stderr, "kasm51: a line of pass 1 read the value of a name: %s\n", line.c_str());
    std::abort();
  }
}
#endif
// Assembles a piece of pass 1 on a state of its own, noting what the run
// must do (see pass1_pieces.h). `abandon` tells that it is no longer wanted.
void note_piece(const AsmState& run, std::string_view text, Piece& piece, int32_t cut_spacing,
                const std::atomic<bool>& abandon) noexcept {
  try {
    std::string messages;  // nothing is written here: errors are noted
    StringSinkStream console(messages);
    AsmState w(AsmIo{&console, nullptr, &console, nullptr, nullptr, nullptr});
    // Room for the notes, guessed from the piece's size (a usual program
    // notes a name for every 40 bytes or so), so that they do not grow
    // and copy on the way.
    const std::size_t bytes = piece.end - piece.offset;
    Pass1Recorder recorder(run, piece.notes, bytes / 32);
    w.recorder = &recorder;
    w.pass = kPassOne;
    w.object_named = run.object_named;
    set_cursor(w, LineCursor{});
    // An empty statement keeps the length code of the line before it, which
    // moves the counter; before the piece's first line that sets one, that
    // is the previous piece's, not known here.
    w.length_code = kLengthNotKnown;
    piece.notes.notes.reserve(bytes / 32);
    piece.notes.names.reserve(bytes / 6);

    SourceReader reader(text.substr(piece.offset, piece.end - piece.offset));
    for (;;) {
      const LineStart before = LineStart::of(w, recorder, piece.notes);
#if KASM51_CHECKS
      const LineOutcome outcome_before = LineOutcome::of(w, recorder, piece.notes, piece.notes.notes.size());
#endif
      const std::size_t line_offset = reader.offset();
      if (!reader.next_line(w.line_buf)) break;
#if KASM51_CHECKS
      const std::string line = w.line_buf;
#endif
      assemble_source_line(w);
#if KASM51_CHECKS
      check_line_reads_no_value(w, recorder, piece.notes, outcome_before, before.notes, line);
#endif
      if (recorder.stopped() || abandon || w.length_code == kLengthNotKnown) {
        // The line is left to the serial pass, with the rest of the piece.
        before.restore(w, recorder, piece.notes);
        piece.stopped = true;
        piece.stopped_at = line_offset;
        break;
      }
      piece.records += records_of_line(before.cursor.location_counter, w);
      // Only the places the run may take as checkpoints are kept.
      if (may_cut_after(w) && (piece.cuts.empty() || w.cursor.line_number - piece.cuts.back().line_number >= cut_spacing))
        piece.cuts.push_back(
            Cut{w.cursor.line_number, Counter{w.cursor.location_counter, recorder.absolute()}, reader.offset(), piece.records});
      if (!w.keep_reading) break;  // the error is noted; telling it ends the reading
    }
    piece.end_cursor = cursor_of(w);
    piece.end_absolute = recorder.absolute();
    piece.end_result = result_of(w);
    piece.end_pending = w.end_pending;
    piece.ran = true;
  } catch (...) {
    piece.ran = false;  // out of memory: the serial pass goes on from its beginning
  }
}

// The most names the symbol index is sized for ahead of pass 1's notes.
constexpr std::size_t kIndexAhead = std::size_t{1} << 16;

// The first piece's length, in sixteenths of the others', when the helpers
// begin early, and when they begin behind it.
constexpr std::size_t kEarlyFirst = 8, kLateFirst = 4;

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
  s.cursor.line_number = first_line + note.line - 1;
  s.cursor.location_counter = Counter{note.counter, note.absolute}.at(begins);
  switch (note.kind) {
    case Pass1Note::kLookup:
    case Pass1Note::kDefine:
      lookup_symbol(s, std::string_view(piece.notes.names).substr(note.name_at, note.name_size),
                    note.kind == Pass1Note::kDefine);
      break;
    case Pass1Note::kError: report_error(s, static_cast<int16_t>(note.value)); break;
    case Pass1Note::kOrigin: set_origin(s, note.value); break;
  }
}

}  // namespace

struct Pass1Pieces::Impl {
  std::string_view text;
  RunOptions options;
  PieceHelpers* helpers = nullptr;
  Pass2Pieces* pass2 = nullptr;
  std::vector<Piece> pieces;
  std::atomic<bool> abandon{false};

  // A helper still at work writes into its piece: when the run leaves by
  // an exception, the pieces stay until every helper has let go of them.
  ~Impl() {
    abandon = true;
    if (helpers) helpers->wait();
  }

  // Cuts the text (up to a Ctrl-Z) at line ends into `count` pieces, the
  // first `first` sixteenths as long as the others.
  void cut(std::size_t count, std::size_t first) {
    const std::size_t size = std::min(text.find('\x1a'), text.size());
    const PieceShares shares(count, first);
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

  // The helpers are stopped and waited for, and the pieces' memory given
  // back; the serial line loop goes on from `offset`.
  std::size_t serial_from(std::size_t offset) {
    abandon = true;
    helpers->wait();
    std::vector<Piece>().swap(pieces);
    return offset;
  }

  std::size_t assemble(AsmState& s);
};

Pass1Pieces::Pass1Pieces(std::string_view text, const RunOptions& options, PieceHelpers& helpers,
                         Pass2Pieces& pass2)
    : impl_(std::make_unique<Impl>()) {
  impl_->text = text;
  impl_->options = options;
  impl_->helpers = &helpers;
  impl_->pass2 = &pass2;
}

Pass1Pieces::~Pass1Pieces() = default;

std::size_t Pass1Pieces::assemble(AsmState& s) { return impl_->assemble(s); }

std::size_t Pass1Pieces::Impl::assemble(AsmState& s) {
  if (options.serial || s.pass != kPassOne) return 0;
  const std::size_t threads = std::min(helpers->count() + 1, options.max_threads);
  const std::size_t count = options.pieces_for(0, text.size(), 16, threads);
  if (count < 2) return 0;
  // The helpers may begin early when the EQU texts (usually the first
  // lines of a program, if there are any) are defined early in what would
  // be a first piece a quarter as long as the others: the run's piece then
  // gets longer, half as long as the others.
  const std::size_t late_first = text.size() * kLateFirst / (kLateFirst + 16 * (count - 1));
  const bool early = equ_quiet_from(text.substr(0, late_first)) < late_first / 2;
  cut(count, early ? kEarlyFirst : kLateFirst);
  if (pieces.size() < 2) return 0;

  // The first piece, on the run's state, exactly as the serial loop. The
  // helpers read the run's EQU texts: they start once the run has gone
  // past every line of its piece that could define one, and assemble their
  // pieces meanwhile. (Pass 1 of a helper reads nothing else of the run.)
  const std::size_t first_end = pieces[1].offset;
  const std::size_t quiet = equ_quiet_from(text.substr(0, first_end));
  const int32_t cut_spacing = pass2->checkpoint_spacing();
  bool started = false, quiet_checked = false;
  std::size_t equ_texts = 0;  // when the helpers started
  auto start = [this, &s, &started, &equ_texts, cut_spacing, threads] {
    update_equ_filter(s);
    equ_texts = s.equ_list.size();
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 1; i < pieces.size(); ++i)
      jobs.emplace_back([this, &s, i, cut_spacing] { note_piece(s, text, pieces[i], cut_spacing, abandon); });
    abandon = false;
    helpers->start(std::move(jobs), false, 2 * threads);
    started = true;
  };
  SourceReader first(text.substr(0, first_end));
  for (;;) {
    if (!quiet_checked && first.offset() >= quiet) {
      quiet_checked = true;
      if (s.keep_reading && s.no_error && !equ_texts_spell_equ(s)) start();
    }
    if (!s.keep_reading || !first.next_line(s.line_buf)) break;
    assemble_source_line(s);
    pass2->after_line(s, first.offset());
  }
#if KASM51_CHECKS
  // The helpers read the EQU texts: none may be defined while they run.
  if (started && s.equ_list.size() != equ_texts) {
    std::fprintf(stderr, "kasm51: an EQU text was defined while the helpers of pass 1 read them\n");
    std::abort();
  }
#endif
  if (!s.keep_reading || !s.no_error) return serial_from(first_end);
  if (!started) start();  // the EQU texts are all known by now

  // Each piece is told as soon as its helper is done.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    helpers->wait_for(i - 1);
    Piece& p = pieces[i];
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
      const std::size_t names = defined * (text.size() - p.offset) / bytes;
      try {
        s.symbol_list.reserve(s.symbol_list.size() + names * 5 / 4);
        s.symbol_index.reserve(s.symbol_index.size() + std::min(names, kIndexAhead));
      } catch (const std::bad_alloc&) {
      }
    }
    // Behind an error a piece's lines may read otherwise than its helper
    // read them; the serial pass takes over.
    if (!p.ran || !s.no_error) return serial_from(p.offset);
    const int32_t first_line = s.cursor.line_number;
    const uint16_t begins = s.cursor.location_counter;
    const uint64_t records_before = pass2->records_read();
    for (const Pass1Note& note : p.notes.notes) {
      tell(s, p, note, first_line, begins);
      if (!s.keep_reading) return serial_from(text.size());  // "BAD ORG" or an error that ends the reading
    }
    s.cursor.line_number = first_line + p.end_cursor.line_number - 1;
    s.cursor.location_counter = Counter{p.end_cursor.location_counter, p.end_absolute}.at(begins);
    // The statement result the piece's last statement left. (The code
    // word of a line that sets none stays, too, from the line before; it
    // goes into no record, so only the length code needs to be right.)
    if (p.end_result.length_code != kLengthNotKnown) set_result(s, p.end_result);
    s.end_pending = s.end_pending && p.end_pending;
    for (const Cut& cut : p.cuts) {
      if (!s.no_error) break;
      pass2->add_checkpoint(first_line + cut.line_number - 1, cut.counter.at(begins), p.offset + cut.offset,
                            records_before + cut.records);
    }
    pass2->lines_read(s.cursor.line_number - 1, records_before + p.records, s.cursor.location_counter);
    if (p.stopped) return serial_from(p.offset + p.stopped_at);
    p.notes = Pass1Notes();  // told: its memory serves the rest of the run
    helpers->retire(i);
    if (options.held) options.held->pass1 = i + 1;
  }
  return serial_from(text.size());
}

}  // namespace kasm51

#else  // no threads: pass 1 is always serial

namespace kasm51 {

struct Pass1Pieces::Impl {};

Pass1Pieces::Pass1Pieces(std::string_view, const RunOptions&, PieceHelpers&, Pass2Pieces&) {}
Pass1Pieces::~Pass1Pieces() = default;
std::size_t Pass1Pieces::assemble(AsmState&) { return 0; }

}  // namespace kasm51

#endif
