// assemble, printer_copy and piece_lines for the web page.
#include "web_run.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <unordered_set>

#include "base/asm_state.h"
#include "base/source_reader.h"
#include "hex/intel_hex.h"
#include "hex/object_image.h"
#include "lang/diagnostics.h"
#include "lang/document.h"
#include "lang/explanations.h"
#include "lang/words.h"
#include "isa/instructions.h"
#include "output/listing.h"
#include "run/assemble.h"

namespace kasm51::web {

namespace {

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

WebRun assemble(std::string_view source, bool for_8052) {
  AssembleRequest request;
  request.source = source;
  request.source_name = kSourceName;
  request.listing_name = kListingName;
  request.object_name = kObjectName;
  request.facts = true;
  request.options.names_8052 = for_8052;
  AssemblyResult r = assemble(request);
  WebRun run;
  run.status = r.status;
  run.console = std::move(r.console);
  run.listing = std::move(r.listing);
  run.object = std::move(r.object);
  run.errors = std::move(r.errors);
  run.end_missing = r.end_missing;
  run.undefined = std::move(r.undefined);
  // A name used but never defined is in the table too, with no value of
  // its own: it is an error, not a symbol, even when the run ends (BAD
  // ORG) before it reports the names undefined.
  const std::unordered_set<std::string_view> undefined(run.undefined.begin(), run.undefined.end());
  for (const SymbolFact& sym : r.symbols)
    if (!undefined.count(sym.name) && (sym.kind == NameUse::kLabel || sym.kind == NameUse::kData))
      run.symbols.push_back(SymbolInfo{upper(sym.name), sym.value, sym.kind == NameUse::kLabel});

  const std::vector<int32_t> lines = piece_lines(source);
  const auto last_line = static_cast<int32_t>(std::count(source.begin(), source.end(), '\n'));
  run.records.reserve(r.records.size());
  for (const RecordFact& rec : r.records) {
    RecordInfo info;
    info.line_number = rec.line_number;
    info.source_line = editor_line(lines, rec.line_number, last_line);
    info.listing_line = rec.listing_line;
    info.address = rec.address;
    info.length = rec.length;
    info.bytes = rec.bytes();
    run.records.push_back(info);
  }
  for (const DiagnosticFact& d : r.diagnostics)
    run.diagnostics.push_back(ErrorInfo{d.line_number, editor_line(lines, d.line_number, last_line), d.code, d.pass});

  // What kasm51-hex makes of the object file.
  if (r.image_read) {
    run.image_start = r.image.start;
    run.image_end = r.image.end;
    run.intel_hex = hex::intel_hex(r.image);
    run.binary = hex::binary_image(r.image);
    picture_memory(run, r.image);
  } else {
    run.hex_fault = std::string("kasm51-hex: ") + kObjectName + ": offset " +
                    std::to_string(r.image_fault.offset) + ": " + r.image_fault.message;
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
