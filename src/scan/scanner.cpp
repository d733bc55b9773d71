// next_token and next_field.
#include "scan/scanner.h"

#include <algorithm>

namespace kasm51 {

bool next_token(AsmState& s, char delimiter) {
  const std::string& line = s.line_buf;
  const std::size_t size = line.size();
  std::size_t start = std::min<std::size_t>(s.scan_pos, size);
  std::size_t end = start;
  while (end < size && line[end] != delimiter) ++end;
  s.token_buf.assign(line.data() + start, end - start);
  s.scan_pos = static_cast<uint16_t>(end);
  return end == size;
}

bool next_field(AsmState& s) {
  next_token(s, ',');
  skip_commas(s);
  return s.scan_pos >= s.line_buf.size();
}

}  // namespace kasm51
