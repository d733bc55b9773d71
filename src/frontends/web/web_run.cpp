// assemble, printer_copy and piece_lines for the web page.
#include "web_run.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <unordered_set>

#include "base/asm_state.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/printer.h"
#include "base/run_observer.h"
#include "base/source_reader.h"
#include "hex/intel_hex.h"
#include "hex/object_image.h"
#include "lang/diagnostics.h"
#include "lang/document.h"
#include "lang/explanations.h"
#include "lang/words.h"
#include "isa/instructions.h"
#include "output/listing.h"
#include "run/run.h"

namespace kasm51::web {

namespace {

// The listing file in memory, noting at each write how many lines the
// listing held before it: the listing writes each record's line in one
// piece, in the order the records were queued.
class ListingBuf : public std::streambuf {
 public:
  ListingBuf(std::string& sink, std::vector<int32_t>& write_lines)
      : sink_(sink), write_lines_(write_lines) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char ch = traits_type::to_char_type(c);
      sink_.push_back(ch);
      lines_ += ch == '\n';
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    write_lines_.push_back(lines_);
    sink_.append(s, static_cast<std::size_t>(n));
    lines_ += static_cast<int32_t>(std::count(s, s + n, '\n'));
    return n;
  }

 private:
  std::string& sink_;
  std::vector<int32_t>& write_lines_;
  int32_t lines_ = 0;
};

class ListingStream : public std::ostream {
 public:
  ListingStream(std::string& sink, std::vector<int32_t>& write_lines)
      : std::ostream(nullptr), buf_(sink, write_lines) {
    rdbuf(&buf_);
  }

 private:
  ListingBuf buf_;
};

// The run's files in memory; the listing through a ListingStream.
class WebFiles : public MemoryFiles {
 public:
  std::vector<int32_t> listing_writes;

  std::unique_ptr<std::ostream> create(const std::string& name, std::string* reason) override {
    if (name != kListingName) return MemoryFiles::create(name, reason);
    std::string& text = contents[name];
    text.clear();
    return std::make_unique<ListingStream>(text, listing_writes);
  }
};

// Hears the run: every error, every pass-2 record, the labels defined.
class WebObserver : public RunObserver {
 public:
  explicit WebObserver(WebRun& run) : run_(run) {}

  void on_error(int32_t line_number, int16_t code, uint16_t pass) override {
    ErrorInfo e;
    e.line_number = line_number;
    e.code = code;
    e.pass = pass;
    run_.diagnostics.push_back(e);
  }
  void on_undefined(std::string_view name) override { run_.undefined.emplace_back(name); }
  void on_name(std::string_view name, NameUse use, int32_t, uint16_t pass) override {
    if (use == NameUse::kLabel && pass == 0) labels.emplace(name);
    if (use == NameUse::kLabel || use == NameUse::kData) defined.emplace(name);
  }
  void on_record(const LineRecord& record, int32_t line_number) override {
    RecordInfo r;
    r.line_number = line_number;
    r.address = record.address;
    r.length = record.length;
    if (record.length != length::kPosition && record.length != length::kComment) {
      int n = record.length >= 0 ? record.length : -record.length - 1;
      r.bytes = static_cast<uint8_t>(std::min(n, 3));
    }
    run_.records.push_back(r);
  }

  std::unordered_set<std::string> labels;  // as the symbol table stores them
  std::unordered_set<std::string> defined;  // labels and DATA names, as stored

 private:
  WebRun& run_;
};

std::string upper(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (is_lower_letter(c)) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The editor line of an error or record numbered by pieces; a number past
// the last piece (the end of the source) belongs to the last line.
int32_t editor_line(const std::vector<int32_t>& lines, int32_t line_number,
                    int32_t last_line) {
  if (line_number >= 1 && static_cast<std::size_t>(line_number) <= lines.size())
    return lines[static_cast<std::size_t>(line_number - 1)];
  return last_line;
}

// The code memory as the object file fills it: bytes from the image, and
// from the records which of them are code, data or filled gaps.
void picture_memory(WebRun& run, const hex::ObjectImage& image) {
  run.cells.assign(65536, static_cast<uint8_t>(Cell::kOutside));
  run.memory.assign(65536, 0);
  const std::size_t range = hex::range_size(image.start, image.end);
  for (std::size_t i = 0; i < range; ++i) {
    const auto at = static_cast<uint16_t>(image.start + i);
    run.cells[at] = static_cast<uint8_t>(i < image.bytes.size() ? Cell::kGap : Cell::kReserved);
  }
  // An image that runs past FFFFh wraps, as the program counter does: the
  // later byte is the one the chip holds.
  for (std::size_t i = 0; i < image.bytes.size(); ++i)
    run.memory[static_cast<uint16_t>(image.start + i)] = image.bytes[i];
  for (const RecordInfo& r : run.records) {
    const Cell kind = r.length > 0 ? Cell::kCode : Cell::kData;
    for (int i = 0; i < r.bytes; ++i) run.cells[static_cast<uint16_t>(r.address + i)] = static_cast<uint8_t>(kind);
  }
}

}  // namespace

std::vector<int32_t> piece_lines(std::string_view source) {
  std::vector<int32_t> lines;
  SourceReader reader(source);
  std::string piece;
  int32_t line = 0;
  std::size_t start = 0;
  while (reader.next_line(piece)) {
    lines.push_back(line);
    const std::size_t end = reader.offset();
    line += static_cast<int32_t>(std::count(source.begin() + static_cast<std::ptrdiff_t>(start),
                                            source.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    start = end;
  }
  return lines;
}

WebRun assemble(std::string_view source) {
  WebRun run;
  WebFiles files;
  files.contents[kSourceName] = std::string(source);
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream answer("n");
  WebObserver observer(run);
  {
    AsmState s(AsmIo{&console, &answer, &diag, &files, &printer, &observer});
    run.status = run_assembly(s, {kSourceName, kListingName, kObjectName}, RunOptions{.serial = true});
    // A run stopped early did not read to the end: it cannot tell.
    run.end_missing = s.keep_reading && s.end_pending;
    // A name used but never defined is in the table too, with no value of
    // its own: it is an error, not a symbol, even when the run ends (BAD
    // ORG) before it reports the names undefined.
    const std::unordered_set<std::string> undefined(run.undefined.begin(), run.undefined.end());
    for (const Symbol& sym : s.symbol_list)
      if (!undefined.count(sym.name) && observer.defined.count(sym.name))
        run.symbols.push_back(SymbolInfo{upper(sym.name), sym.value, observer.labels.count(sym.name) != 0});
  }
  run.console = console.str();
  run.listing = files.contents[kListingName];
  run.object = files.contents[kObjectName];
  run.errors = files.contents[kErrorName];

  const std::vector<int32_t> lines = piece_lines(source);
  const auto last_line = static_cast<int32_t>(std::count(source.begin(), source.end(), '\n'));
  for (std::size_t i = 0; i < run.records.size(); ++i) {
    RecordInfo& r = run.records[i];
    r.source_line = editor_line(lines, r.line_number, last_line);
    r.listing_line = i < files.listing_writes.size() ? files.listing_writes[i] : -1;
  }
  for (ErrorInfo& e : run.diagnostics) e.source_line = editor_line(lines, e.line_number, last_line);

  // What kasm51-hex makes of the object file: it reads no more than the
  // longest valid object text and one character.
  hex::ObjectImage image;
  hex::ObjectError fault;
  std::string_view object(run.object);
  if (hex::parse_object(object.substr(0, hex::kMaxObjectText + 1), image, fault)) {
    run.image_start = image.start;
    run.image_end = image.end;
    run.intel_hex = hex::intel_hex(image);
    run.binary = hex::binary_image(image);
    picture_memory(run, image);
  } else {
    run.hex_fault = std::string("kasm51-hex: ") + kObjectName + ": offset " +
                    std::to_string(fault.offset) + ": " + fault.message;
  }
  return run;
}

namespace {

Place place_of(const lang::Range& r) {
  Place p;
  p.line = static_cast<int32_t>(r.start.line);
  p.from = static_cast<int32_t>(r.start.character);
  p.to = r.end.line == r.start.line ? static_cast<int32_t>(r.end.character) : INT32_MAX;
  return p;
}

// The text of piece's span in `spans` (the pieces or their statements).
std::string_view text_of(const lang::Analysis& a, const std::vector<lang::Span>& spans, int64_t piece) {
  if (piece < 0 || static_cast<std::size_t>(piece) >= spans.size()) return {};
  const lang::Span s = spans[static_cast<std::size_t>(piece)];
  return std::string_view(a.text).substr(s.begin, s.end - s.begin);
}

// The mnemonic or directive of a piece's statement: its first word, or
// the word behind a label; empty when that is no instruction.
std::string mnemonic_of(const lang::Analysis& a, int64_t piece) {
  if (piece < 0 || static_cast<std::size_t>(piece) >= a.statements.size()) return {};
  const lang::Span statement = a.statements[static_cast<std::size_t>(piece)];
  std::string_view text(a.text);
  std::size_t at = statement.begin;
  for (int word = 0; word < 2; ++word) {
    while (at < statement.end && lang::is_separator(text[at])) ++at;
    const lang::Span w = lang::word_at(text, {static_cast<uint32_t>(at), statement.end}, at);
    if (w.begin == w.end) return {};
    std::string name = lang::lower(text.substr(w.begin, w.end - w.begin));
    if (isa::find_instruction(name)) return name;
    at = w.end;
    if (at >= statement.end || text[at] != ':') return {};  // a first word that is no label
    ++at;
  }
  return {};
}

}  // namespace

bool has_marks(const WebRun& run, std::string_view source) {
  return run.status != 0 || !run.diagnostics.empty() || !run.undefined.empty() || run.end_missing ||
         source.starts_with("\xEF\xBB\xBF");
}

std::vector<MarkInfo> marks(lang::Document& doc) {
  std::vector<MarkInfo> out;
  std::vector<lang::Diagnostic> found = lang::diagnostics(doc);
  if (found.empty()) return out;
  const lang::Analysis& a = doc.analysis();
  for (lang::Diagnostic& d : found) {
    MarkInfo m;
    m.place = place_of(d.range);
    m.to_line = static_cast<int32_t>(d.range.end.line);
    m.severity = static_cast<int32_t>(d.severity);
    m.code = d.code;
    const int64_t piece = d.piece >= 0 ? d.piece : doc.piece_at(doc.offset_of(d.range.start));
    m.kasm51_line = piece >= 0 ? static_cast<int32_t>(piece + 1) : -1;
    m.explanation = lang::explain(d.message, mnemonic_of(a, piece), text_of(a, a.pieces, piece), text_of(a, a.statements, piece));
    if (m.explanation.empty() && d.severity == lang::Severity::kHint) m.explanation = d.message;
    // The places that tell more: the first definition, the label a long
    // name was cut to.
    for (const lang::Related& r : d.related)
      m.explanation += "\n\nLine " + std::to_string(r.range.start.line + 1) + ": " + r.message;
    m.message = std::move(d.message);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<NameInfo> names(lang::Document& doc) {
  const lang::Analysis& a = doc.analysis();
  std::vector<NameInfo> out;
  out.reserve(a.names.size());
  for (const lang::Name& n : a.names) {
    NameInfo info;
    info.name = upper(n.name);
    switch (n.kind) {
      case lang::NameKind::kLabel: info.kind = 'l'; break;
      case lang::NameKind::kData: info.kind = 'd'; break;
      case lang::NameKind::kEqu: info.kind = 'e'; break;
      case lang::NameKind::kUndefined: info.kind = 'u'; break;
    }
    info.value = n.value;
    for (std::size_t i = 0; i < n.sites.size(); ++i) {
      const lang::Site& site = n.sites[i];
      const Place p = place_of(doc.range_of(site.span));
      if (static_cast<int32_t>(i) == n.definition) info.definition = p;
      else if (!site.definition && site.exact) info.uses.push_back(p);
    }
    std::sort(info.uses.begin(), info.uses.end(),
              [](const Place& x, const Place& y) { return x.line != y.line ? x.line < y.line : x.from < y.from; });
    out.push_back(std::move(info));
  }
  return out;
}

std::string printer_copy(std::string_view listing) {
  std::ostringstream out;
  write_printer_copy(listing, out);
  return out.str();
}

}  // namespace kasm51::web
