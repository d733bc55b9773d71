// SourceReader and read_all.
#include "base/source_reader.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "base/asm_state.h"

namespace kasm51 {

SourceReader::SourceReader(std::string_view text) : text_(text) {
  std::size_t ctrl_z = text_.find('\x1a');
  if (ctrl_z != std::string_view::npos) text_ = text_.substr(0, ctrl_z);
}

bool SourceReader::next_line(std::string& line) {
  const std::size_t left = text_.size() - pos_;
  if (left == 0) return false;
  const char* at = text_.data() + pos_;
  // The next line feed, looked for only as far as one read can reach.
  const std::size_t window = std::min(left, kReadPiece + 1);
  const char* lf = static_cast<const char*>(std::memchr(at, '\n', window));
  std::size_t raw = lf ? static_cast<std::size_t>(lf - at) : window;  // characters before it
  bool cr_dropped = lf && raw > 0 && at[raw - 1] == '\r';
  std::size_t kept = raw - (cr_dropped ? 1 : 0);
  if (lf && kept + 1 <= kReadPiece) {
    line.assign(at, kept);
    line.push_back('\n');
    pos_ += raw + 1;
  } else {
    // A longer line: this piece is its next 119 characters.
    std::size_t take = std::min(left, kReadPiece);
    line.assign(at, take);
    pos_ += take;
  }
  // A NUL ends the text of its piece; the rest of the piece is not used.
  std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  return true;
}

bool read_all(std::istream& in, std::string& text) {
  text.clear();
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.eof()) break;
  }
  return !in.bad();
}

}  // namespace kasm51
