// label_lines, routines, folds, calls and selection_chain.
#include "lang/outline.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "lang/words.h"

namespace kasm51::lang {

namespace {

std::string_view line_text(Document& doc, uint32_t line) {
  const Span s = doc.lines().line(line);
  return std::string_view(doc.text()).substr(s.begin, s.end - s.begin);
}

// An empty line or a comment alone.
bool no_statement(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  return i == line.size() || line[i] == ';';
}

bool comment_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  return i < line.size() && line[i] == ';';
}

// The last line that holds text (a text that ends with a line end has an
// empty line behind it, which no editor shows as one).
uint32_t last_line(Document& doc) {
  const auto count = static_cast<uint32_t>(doc.lines().line_count());
  if (count > 1 && line_text(doc, count - 1).empty()) return count - 2;
  return count == 0 ? 0 : count - 1;
}

std::string mnemonic_at(const Analysis& a, uint32_t piece) {
  const Span m = statement_mnemonic(a, piece);
  return lower(std::string_view(a.text).substr(m.begin, m.end - m.begin));
}

// Each of the labels up to the next of them.
std::vector<Block> blocks(Document& doc, std::vector<Block> labels) {
  std::sort(labels.begin(), labels.end(), [](const Block& x, const Block& y) { return x.first < y.first; });
  const uint32_t end = last_line(doc);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    uint32_t last = i + 1 < labels.size() ? std::max(labels[i].first, labels[i + 1].first - 1) : std::max(labels[i].first, end);
    while (last > labels[i].first && no_statement(line_text(doc, last))) --last;
    labels[i].last = last;
  }
  return labels;
}

// The called names: the targets of ACALL and LCALL.
std::set<std::string> called(const Analysis& a) {
  std::set<std::string> out;
  for (const Name& n : a.names) {
    if (n.equ || n.kind != NameKind::kLabel) continue;
    for (const Site& s : n.sites) {
      if (s.definition || !s.exact) continue;
      const std::string m = mnemonic_at(a, s.piece);
      if (m == "acall" || m == "lcall") {
        out.insert(n.name);
        break;
      }
    }
  }
  return out;
}

}  // namespace

std::vector<Block> label_lines(Document& doc) {
  const Analysis& a = doc.analysis();
  std::vector<Block> labels;
  for (const Name& n : a.names) {
    if (n.equ || n.kind != NameKind::kLabel || n.definition < 0) continue;
    const Range r = doc.range_of(n.sites[static_cast<std::size_t>(n.definition)].span);
    labels.push_back({n.name, r, r.start.line, r.start.line});
  }
  return blocks(doc, std::move(labels));
}

std::vector<Block> routines(Document& doc) {
  const std::set<std::string> targets = called(doc.analysis());
  std::vector<Block> all = label_lines(doc);
  std::vector<Block> out;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (i == 0 || targets.count(all[i].name)) out.push_back(all[i]);
  return blocks(doc, std::move(out));
}

std::vector<Fold> folds(Document& doc) {
  std::vector<Fold> out;
  for (const Block& b : label_lines(doc))
    if (b.last > b.first) out.push_back({b.first, b.last, false});
  const uint32_t end = last_line(doc);
  for (uint32_t l = 0; l <= end && l < doc.lines().line_count();) {
    uint32_t k = l;
    while (k <= end && comment_line(line_text(doc, k))) ++k;
    if (k - l >= 2) out.push_back({l, k - 1, true});
    l = k == l ? l + 1 : k;
  }
  std::sort(out.begin(), out.end(), [](const Fold& x, const Fold& y) { return x.first < y.first; });
  return out;
}

std::vector<Call> calls(Document& doc) {
  const std::vector<Block> outer = routines(doc);
  const Analysis& a = doc.analysis();
  std::set<std::string> names;
  for (const Block& b : outer) names.insert(b.name);
  auto caller_of = [&](uint32_t line) {
    auto after = std::upper_bound(outer.begin(), outer.end(), line, [](uint32_t l, const Block& b) { return l < b.first; });
    return after == outer.begin() ? std::string() : (after - 1)->name;
  };
  std::vector<Call> out;
  for (const Name& n : a.names) {
    if (n.equ || n.kind != NameKind::kLabel || !names.count(n.name)) continue;
    for (const Site& s : n.sites) {
      if (s.definition || !s.exact) continue;
      const std::string m = mnemonic_at(a, s.piece);
      const bool call = m == "acall" || m == "lcall";
      if (!call && m != "ajmp" && m != "ljmp" && m != "sjmp") continue;
      const Range site = doc.range_of(s.span);
      out.push_back({caller_of(site.start.line), n.name, site, !call});
    }
  }
  std::sort(out.begin(), out.end(), [](const Call& x, const Call& y) {
    return std::tie(x.site.start.line, x.site.start.character) < std::tie(y.site.start.line, y.site.start.character);
  });
  return out;
}

std::vector<Range> selection_chain(Document& doc, Position position) {
  std::vector<Range> out;
  auto add = [&](Span s) {
    const Range r = doc.range_of(s);
    if (out.empty() || !(out.back() == r)) out.push_back(r);
  };
  if (position.line >= doc.lines().line_count()) return out;
  const std::size_t offset = doc.offset_of(position);
  const Span line = doc.lines().line(position.line);
  const int64_t piece = doc.piece_at(offset);
  if (piece >= 0) {
    const Analysis& a = doc.analysis();
    const Span statement = trim_blanks(a.text, a.statements[static_cast<std::size_t>(piece)]);
    if (offset >= statement.begin && offset <= statement.end && statement.begin < statement.end) {
      // The field at the offset: between separators.
      uint32_t b = static_cast<uint32_t>(offset), e = static_cast<uint32_t>(offset);
      while (b > statement.begin && !is_separator(a.text[b - 1])) --b;
      while (e < statement.end && !is_separator(a.text[e])) ++e;
      if (b < e) add({b, e});
      add(statement);
    }
  }
  add(line);
  for (const Block& r : routines(doc)) {
    if (r.first <= position.line && position.line <= r.last && r.last > r.first)
      add({doc.lines().line(r.first).begin, doc.lines().line(r.last).end});
  }
  return out;
}

}  // namespace kasm51::lang
