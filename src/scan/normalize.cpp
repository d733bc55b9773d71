// normalize_line: phase 1 lowers letters, turns blanks and tabs into
// commas and cuts the comment; phase 2 rebuilds the line without leading
// commas, with the label part first, replacing EQU names token by token.
#include "scan/normalize.h"

#include "operands/equ_data.h"
#include "scan/scanner.h"

namespace kasm51 {

void normalize_line(AsmState& s) {
  std::string& line = s.line_buf;
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\n' || c == ';') break;
    if (c == ' ' || c == '\t') line[i] = ',';
    else if (c >= 'A' && c <= 'Z') line[i] = static_cast<char>(c - 'A' + 'a');
  }
  line.resize(i);
  line.push_back(',');

  s.work_buf.clear();
  s.scan_pos = 0;
  skip_commas(s);
  uint16_t label_start = s.scan_pos;
  if (next_token(s, ':')) {
    s.scan_pos = label_start;  // no colon: no label part
  } else {
    std::string& label = s.token_buf;
    if (!label.empty()) {
      // Commas at its end were blanks between the label and its colon.
      std::size_t end = label.find_last_not_of(',');
      label.resize(end == std::string::npos ? 0 : end + 1);
      substitute_equ(s);
    }
    s.work_buf.push_back(':');
    ++s.scan_pos;
  }
  while (!next_token(s, ',')) {
    substitute_equ(s);
    uint16_t before = s.scan_pos;
    skip_commas(s);
    s.work_buf.append(s.scan_pos - before, ',');
  }
  line = s.work_buf;
}

}  // namespace kasm51
