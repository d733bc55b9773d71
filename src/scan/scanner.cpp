// skip_commas, next_token, next_field.
#include "scan/scanner.h"

namespace kasm51 {

void skip_commas(AsmState& s) {
  while (char_at(s.line_buf, s.scan_pos) == ',') ++s.scan_pos;
}

bool next_token(AsmState& s, char delimiter) {
  std::size_t start = s.scan_pos;
  std::size_t end = s.line_buf.find(delimiter, start);
  if (end == std::string::npos || start > s.line_buf.size()) end = s.line_buf.size();
  if (start > end) start = end;
  s.token_buf.assign(s.line_buf, start, end - start);
  s.scan_pos = static_cast<uint16_t>(end);
  return end >= s.line_buf.size();
}

bool next_field(AsmState& s) {
  next_token(s, ',');
  skip_commas(s);
  return s.scan_pos >= s.line_buf.size();
}

}  // namespace kasm51
