// next_token and next_field.
#include "scan/scanner.h"

#include <cstdint>

namespace kasm51 {

namespace {

// The offset of `part` in `whole`, or npos when it lies elsewhere.
std::size_t offset_in(std::string_view whole, std::string_view part) {
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(whole.data());
  if (at < begin || at + part.size() > begin + whole.size()) return std::string_view::npos;
  return at - begin;
}

}  // namespace

NamePlace name_place(const AsmState& s, std::string_view name) {
  std::size_t at = offset_in(s.line_buf, name);
  if (at == std::string_view::npos) {
    if (std::size_t in = offset_in(s.token_buf, name); in != std::string_view::npos)
      at = s.token_start + in;
    else if (in = offset_in(s.work_buf, name); in != std::string_view::npos)
      at = s.definition_start + in;
  }
  NamePlace place;
  if (at == std::string_view::npos || name.empty() || at + name.size() > s.line_columns.size()) return place;
  const uint16_t first = s.line_columns[at];
  const uint16_t last = s.line_columns[at + name.size() - 1];
  // A name stands in the line only when all of it does, unbroken.
  if (first == kNotInLine || last == kNotInLine || last - first + 1u != name.size()) return place;
  place.column = first;
  place.length = static_cast<uint32_t>(name.size());
  return place;
}

bool next_token(AsmState& s, char delimiter) {
  s.token_start = static_cast<uint16_t>(std::min<std::size_t>(s.scan_pos, s.line_buf.size()));
  const Token token = take_token(s, delimiter);
  s.token_buf.assign(token.text);
  return token.at_end;
}

bool next_field(AsmState& s) {
  s.token_start = static_cast<uint16_t>(std::min<std::size_t>(s.scan_pos, s.line_buf.size()));
  const Field field = take_field(s);
  s.token_buf.assign(field.text);
  return field.last;
}

}  // namespace kasm51
