// format_document: each line's fields, the columns, the check.
#include "lang/formatting.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "base/asm_state.h"
#include "lang/words.h"

namespace kasm51::lang {

namespace {

// A line that holds a statement, in its fields as written.
struct Fields {
  uint32_t line = 0;  // the editor's line
  Span span;          // its bytes
  std::string_view label;  // "loop:", or the name an EQU or DATA defines; may be empty
  std::string_view mnemonic;
  std::string_view operands;  // as written, without the blanks around them
  std::string_view comment;   // from its ';', as written
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The statement's fields; false when it holds none.
bool split(std::string_view statement, Fields& f) {
  std::string_view rest = trimmed(statement);
  if (rest.empty()) return false;
  std::size_t k = 0;
  while (k < rest.size() && is_name_char(rest[k])) ++k;
  if (k > 0 && k < rest.size() && rest[k] == ':') {
    f.label = rest.substr(0, k + 1);
    rest = trimmed(rest.substr(k + 1));
  }
  auto token = [](std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && !is_blank(s[n])) ++n;
    return s.substr(0, n);
  };
  std::string_view first = token(rest);
  std::string_view after = trimmed(rest.substr(first.size()));
  if (f.label.empty()) {
    // name EQU text, name DATA number: the name in the label's column.
    const std::string second = lower(token(after));
    if (second == "equ" || second == "data") {
      f.label = first;
      first = token(after);
      after = trimmed(after.substr(first.size()));
    }
  }
  f.mnemonic = first;
  f.operands = after;
  return !f.mnemonic.empty() || !f.label.empty();
}

// The columns a text takes: a character of several bytes counts once.
std::size_t width(std::string_view s, Charset c) {
  if (c != Charset::kUtf8) return s.size();
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

std::size_t round_up(std::size_t n, std::size_t step) { return (n + step - 1) / step * step; }

struct Columns {
  std::size_t mnemonic, operands, comment, tab;
  bool tabs;
};

// From `column`, up to `target` (at least one blank or tab).
void pad(std::string& out, std::size_t& column, std::size_t target, const Columns& c) {
  if (c.tabs) {
    do {
      column = (column / c.tab + 1) * c.tab;
      out += '\t';
    } while (column < target);
  } else {
    const std::size_t n = column < target ? target - column : 1;
    out.append(n, ' ');
    column += n;
  }
}

std::string laid_out(const Fields& f, const Columns& c, Charset set, bool comment_near) {
  std::string out(f.label);
  std::size_t column = width(f.label, set);
  if (!f.mnemonic.empty()) {
    pad(out, column, c.mnemonic, c);
    out += f.mnemonic;
    column += width(f.mnemonic, set);
  }
  if (!f.operands.empty()) {
    pad(out, column, c.operands, c);
    out += f.operands;
    column += width(f.operands, set);
  }
  if (!f.comment.empty()) {
    pad(out, column, comment_near ? 0 : c.comment, c);
    out += f.comment;
  }
  return out;
}

// What a text assembles to: its records, errors, undefined names and end.
auto outcome(const Analysis& a) {
  std::vector<std::tuple<uint32_t, uint16_t, uint16_t, int16_t>> records;
  for (const RecordFact& r : a.records) records.emplace_back(r.piece, r.address, r.code, r.length);
  std::vector<std::pair<uint32_t, int16_t>> errors;
  for (const ErrorFact& e : a.errors) errors.emplace_back(e.piece, e.code);
  std::vector<std::string> undefined;
  for (uint32_t id : a.undefined) undefined.push_back(a.names[id].name);
  return std::make_tuple(records, errors, undefined, a.bad_org_piece, a.end_missing, a.status);
}

}  // namespace

std::vector<TextEdit> format_document(Document& doc, const FormatOptions& options, std::optional<Range> range) {
  const Analysis& a = doc.analysis();
  const LineIndex& lines = doc.lines();
  const std::string_view text = doc.text();
  const Charset set = doc.charset();

  // The lines read whole, each one piece, with a statement.
  std::vector<Fields> all;
  std::size_t tab_indents = 0, blank_indents = 0;
  std::size_t p = 0;
  for (uint32_t l = doc.hidden_prefix().empty() ? 0 : 1; l < lines.line_count(); ++l) {
    const Span span = lines.line(l);
    while (p < a.pieces.size() && a.pieces[p].begin < span.begin) ++p;
    if (p == a.pieces.size()) break;
    if (!(a.pieces[p] == span) || span.end - span.begin > kReadLength) continue;
    const std::string_view line = text.substr(span.begin, span.end - span.begin);
    if (line.find('\0') != std::string_view::npos) continue;
    const Span statement = a.statements[p];
    Fields f;
    f.line = l;
    f.span = span;
    f.comment = text.substr(statement.end, span.end - statement.end);
    if (!f.comment.empty() && f.comment.front() != ';') continue;  // not a comment: left as it is
    if (!split(text.substr(statement.begin, statement.end - statement.begin), f)) continue;
    if (!line.empty() && line.front() == '\t') ++tab_indents;
    if (!line.empty() && line.front() == ' ') ++blank_indents;
    all.push_back(f);
  }

  // The columns: behind the longest label, mnemonic and operands (the
  // longest few left to stand out), on tab stops.
  Columns c;
  c.tab = std::clamp<std::size_t>(options.tab_size, 1, 16);
  c.tabs = tab_indents || blank_indents ? tab_indents >= blank_indents : !options.insert_spaces;
  std::size_t label = 0, mnemonic = 0, operands = 0;
  for (const Fields& f : all) {
    if (const std::size_t w = width(f.label, set); w < 16) label = std::max(label, w);
    if (const std::size_t w = width(f.mnemonic, set); w < 12) mnemonic = std::max(mnemonic, w);
    if (const std::size_t w = width(f.operands, set); w < 32) operands = std::max(operands, w);
  }
  c.mnemonic = round_up(label + 1, c.tab);
  c.operands = c.mnemonic + round_up(mnemonic + 1, c.tab);
  c.comment = c.operands + round_up(operands + 1, c.tab);

  std::vector<std::pair<Span, std::string>> changes;
  for (const Fields& f : all) {
    if (range && (f.line < range->start.line || f.line > range->end.line)) continue;
    std::string out = laid_out(f, c, set, false);
    // A line longer than one read would be read in pieces: the comment
    // nearer, else the line as it is.
    if (out.size() > kReadLength) out = laid_out(f, c, set, true);
    if (out.size() > kReadLength) continue;
    if (out != text.substr(f.span.begin, f.span.end - f.span.begin)) changes.emplace_back(f.span, std::move(out));
  }
  if (changes.empty()) return {};

  // The text laid out must assemble as the document does.
  std::string after;
  after.reserve(text.size() + text.size() / 4);
  std::size_t at = 0;
  for (const auto& [span, out] : changes) {
    after.append(text.substr(at, span.begin - at));
    after += out;
    at = span.end;
  }
  after.append(text.substr(at));
  if (outcome(analyze(std::move(after))) != outcome(a)) return {};

  std::vector<TextEdit> edits;
  edits.reserve(changes.size());
  for (auto& [span, out] : changes) edits.push_back({doc.range_of(span), std::move(out)});
  return edits;
}

}  // namespace kasm51::lang
