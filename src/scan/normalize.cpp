// normalize_line: phase 1 lowers letters, turns blanks and tabs into
// commas and cuts the comment; phase 2 rebuilds the line without leading
// commas, with the label part first, replacing EQU names token by token.
#include "scan/normalize.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/run_observer.h"

namespace kasm51 {

namespace {

// What phase 1 makes of each character: NUL where the walk stops.
constexpr std::array<char, 256> kPhaseOne = [] {
  std::array<char, 256> map{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) map[c] = static_cast<char>(c - 'A' + 'a');
  map[' '] = map['\t'] = ',';
  map['\n'] = map[';'] = map[0] = '\0';
  return map;
}();

// Appends a token of the line to work_buf, or the text of its EQU.
void append_token(AsmState& s, std::string_view token) {
  if (s.equ_list.empty()) {
    s.work_buf.append(token);
    return;
  }
  s.token_buf.assign(token);
  substitute_equ(s);
}

}  // namespace

void substitute_equ(AsmState& s) {
  if (s.equ_list.empty()) {
    s.work_buf += s.token_buf;
    return;
  }
  auto it = s.equ_index.find(s.token_buf);
  if (it == s.equ_index.end()) {
    s.work_buf += s.token_buf;
    return;
  }
  s.work_buf += s.equ_list[it->second].text;
  if (s.io.observer) s.io.observer->on_name(s.token_buf, NameUse::kEquRef, s.line_number, s.pass);
}

void normalize_line(AsmState& s) {
  // Phase 1: up to the line feed or the comment, blanks and tabs become
  // commas and letters lower case; a comma ends the line.
  std::string& line = s.line_buf;
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    const char mapped = kPhaseOne[static_cast<unsigned char>(line[i])];
    if (mapped == '\0') break;
    line[i] = mapped;
  }
  line.resize(i);
  line.push_back(',');

  // Phase 2: the label part, then the fields, each with the run of commas
  // behind it. Tokens that are no EQU name are copied as they stand.
  const std::string_view text = line;
  s.work_buf.clear();
  std::size_t fields = std::min(text.find_first_not_of(','), text.size());
  std::size_t colon = text.find(':', fields);
  if (colon != std::string_view::npos) {
    std::string_view label = text.substr(fields, colon - fields);
    // Commas at its end were blanks between the label and its colon.
    label = label.substr(0, label.find_last_not_of(',') + 1);
    if (!label.empty()) append_token(s, label);
    s.work_buf.push_back(':');
    fields = colon + 1;
  }
  if (s.equ_list.empty()) {
    s.work_buf.append(text.substr(fields));
  } else {
    while (fields < text.size()) {
      std::size_t comma = text.find(',', fields);  // the line ends with a comma
      append_token(s, text.substr(fields, comma - fields));
      std::size_t next = std::min(text.find_first_not_of(',', comma), text.size());
      s.work_buf.append(next - comma, ',');
      fields = next;
    }
  }
  line.swap(s.work_buf);
}

}  // namespace kasm51
