// SourceReader and read_all.
#include "driver/source_reader.h"

#include <istream>

#include "driver/asm_state.h"

namespace kasm51 {

SourceReader::SourceReader(std::string_view text) : text_(text) {
  std::size_t ctrl_z = text_.find('\x1a');
  if (ctrl_z != std::string_view::npos) text_ = text_.substr(0, ctrl_z);
}

bool SourceReader::next_line(std::string& line) {
  if (pos_ >= text_.size()) return false;
  line.clear();
  while (pos_ < text_.size() && line.size() < kReadPiece) {
    char c = text_[pos_++];
    if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') c = text_[pos_++];
    line.push_back(c);
    if (c == '\n') break;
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
