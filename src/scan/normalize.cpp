// normalize_line: one walk lowers letters, turns blanks and tabs into
// commas, cuts the comment, drops the leading commas and the commas in front
// of the label's colon; when EQU texts are defined, a second walk replaces
// EQU names token by token.
#include "scan/normalize.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/run_observer.h"
#include "scan/scanner.h"

namespace kasm51 {

namespace {

// What the first walk makes of each character: NUL where it stops.
constexpr std::array<char, 256> kPhaseOne = [] {
  std::array<char, 256> map{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) map[c] = static_cast<char>(c - 'A' + 'a');
  map[' '] = map['\t'] = ',';
  map['\n'] = map[';'] = map[0] = '\0';
  return map;
}();

// The columns the first walk leaves (AsmState::line_columns): for each
// character it keeps, where it was in the line as read. The same walk as
// normalize_line's, over the line before it is rewritten.
void keep_columns(AsmState& s) {
  const auto* line = reinterpret_cast<const unsigned char*>(s.line_buf.c_str());
  std::vector<uint16_t>& out = s.line_columns;
  out.clear();
  uint16_t from = 0;
  while (kPhaseOne[line[from]] == ',') ++from;
  char c;
  while ((c = kPhaseOne[line[from]]) != '\0' && c != ':') out.push_back(from++);
  if (c == ':') {
    while (!out.empty() && kPhaseOne[line[out.back()]] == ',') out.pop_back();
    out.push_back(from++);
    while (kPhaseOne[line[from]] != '\0') out.push_back(from++);
  }
  if (!out.empty()) out.push_back(from);  // the comma behind the last field
}

}  // namespace

void update_equ_filter(AsmState& s) {
  EquFilter& f = s.equ_filter;
  for (; f.covered < s.equ_list.size(); ++f.covered) {
    const std::string& name = s.equ_list[f.covered].name;
    if (!name.empty()) f.lengths[static_cast<unsigned char>(name[0])] |= EquFilter::length_bit(name.size());
  }
}

namespace {

// False when no EQU name can equal the token: none has its first
// character and its length. Most tokens are ruled out so, without hashing.
bool may_be_equ_name(const AsmState& s, std::string_view token) {
  return !token.empty() &&
         (tables(s).equ_filter.lengths[static_cast<unsigned char>(token[0])] & EquFilter::length_bit(token.size())) != 0;
}

// Appends a token of the line to work_buf, or the text of its EQU; and,
// while an observer keeps the columns, their columns to `columns`.
void append_token(AsmState& s, std::string_view token, std::vector<uint16_t>* columns) {
  const std::size_t start = static_cast<std::size_t>(token.data() - s.line_buf.data());
  const std::size_t before = s.work_buf.size();
  if (!may_be_equ_name(s, token)) {
    s.work_buf.append(token);
  } else {
    s.token_buf.assign(token);
    s.token_start = static_cast<uint16_t>(start);
    substitute_equ(s);
  }
  if (columns == nullptr) return;
  if (s.work_buf.size() - before == token.size() && s.work_buf.compare(before, token.size(), token) == 0) {
    columns->insert(columns->end(), s.line_columns.begin() + static_cast<std::ptrdiff_t>(start),
                    s.line_columns.begin() + static_cast<std::ptrdiff_t>(start + token.size()));
  } else {
    columns->insert(columns->end(), s.work_buf.size() - before, kNotInLine);
  }
}

// Appends the columns of n characters of the line from `start` on.
void append_columns(const AsmState& s, std::vector<uint16_t>* columns, std::size_t start, std::size_t n) {
  if (columns == nullptr) return;
  columns->insert(columns->end(), s.line_columns.begin() + static_cast<std::ptrdiff_t>(start),
                  s.line_columns.begin() + static_cast<std::ptrdiff_t>(start + n));
}

// The second walk over the line the first has left: the label part as one
// token, the colon, then the fields, each with the run of commas behind it.
void replace_equ_names(AsmState& s) {
  const std::string_view text = s.line_buf;
  s.work_buf.clear();
  std::vector<uint16_t> kept;
  std::vector<uint16_t>* columns = s.io.observer ? &kept : nullptr;
  std::size_t fields = 0;
  std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    if (colon != 0) append_token(s, text.substr(0, colon), columns);
    s.work_buf.push_back(':');
    append_columns(s, columns, colon, 1);
    fields = colon + 1;
  }
  while (fields < text.size()) {
    std::size_t comma = text.find(',', fields);  // the line ends with a comma
    append_token(s, text.substr(fields, comma - fields), columns);
    std::size_t next = std::min(text.find_first_not_of(',', comma), text.size());
    s.work_buf.append(next - comma, ',');
    append_columns(s, columns, comma, next - comma);
    fields = next;
  }
  s.line_buf.swap(s.work_buf);
  if (columns) s.line_columns.swap(kept);
}

}  // namespace

void substitute_equ(AsmState& s) {
  if (&tables(s) == &s) update_equ_filter(s);  // another state's tables are brought up to date by it
  if (!may_be_equ_name(s, s.token_buf)) {
    s.work_buf += s.token_buf;
    return;
  }
  const AsmState& t = tables(s);
  const NameIndex::Position at = t.equ_index.find(s.token_buf);
  if (at == NameIndex::npos) {
    s.work_buf += s.token_buf;
    return;
  }
  s.work_buf += t.equ_list[at].text;
  if (s.io.observer)
    s.io.observer->on_name_at(s.token_buf, NameUse::kEquRef, s.cursor.line_number, s.pass, name_place(s, s.token_buf));
}

void normalize_line(AsmState& s) {
  // The first walk rewrites the line in place: up to the line feed or the
  // comment, blanks and tabs become commas and letters lower case. What it
  // writes never overtakes what it reads, since it only drops characters.
  // The walk needs no bound: the NUL that ends every string's text (the
  // line holds none of its own) stops it like the line feed.
  if (s.io.observer) keep_columns(s);
  std::string& line = s.line_buf;
  const auto* from = reinterpret_cast<const unsigned char*>(line.c_str());
  char* const start = line.data();
  char* to = start;
  while (kPhaseOne[*from] == ',') ++from;
  // Up to the first colon, which ends the label ...
  char c;
  while ((c = kPhaseOne[*from]) != '\0' && c != ':') {
    *to++ = c;
    ++from;
  }
  if (c == ':') {
    // ... and drops the commas in front of it, which were blanks between the
    // label and its colon; then the rest of the line.
    while (to > start && to[-1] == ',') --to;
    *to++ = ':';
    ++from;
    while ((c = kPhaseOne[*from]) != '\0') {
      *to++ = c;
      ++from;
    }
  }
  const auto length = static_cast<std::size_t>(to - start);
  line.resize(length);
  if (length != 0) line.push_back(',');  // a line of separators only stays empty

  if (!tables(s).equ_list.empty()) {
    if (&tables(s) == &s) update_equ_filter(s);  // another state's tables are brought up to date by it
    replace_equ_names(s);
  }
}

}  // namespace kasm51
