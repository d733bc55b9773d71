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
  next_nul_ = text_.find('\0');
}

bool SourceReader::next_line(std::string& line) {
  const std::size_t left = text_.size() - pos_;
  if (left == 0) return false;
  const char* at = text_.data() + pos_;
  // The next line feed, looked for only as far as one read can reach.
  const std::size_t window = std::min(left, kReadLength + 1);
  const char* lf = static_cast<const char*>(std::memchr(at, '\n', window));
  std::size_t raw = lf ? static_cast<std::size_t>(lf - at) : window;  // characters before it
  bool cr_dropped = lf && raw > 0 && at[raw - 1] == '\r';
  std::size_t kept = raw - (cr_dropped ? 1 : 0);
  std::size_t taken;  // characters of the text this segment uses up
  if (lf && kept + 1 <= kReadLength) {
    if (cr_dropped) {
      line.assign(at, kept);
      line.push_back('\n');
    } else {
      line.assign(at, kept + 1);  // the line and its line feed, as they stand
    }
    taken = raw + 1;
  } else {
    // A longer line: this segment is its next 119 characters.
    taken = std::min(left, kReadLength);
    line.assign(at, taken);
  }
  // A NUL ends the text of its segment; the rest of the segment is not used.
  // The text is searched for NULs only once, up front and past each segment
  // that had one.
  if (next_nul_ < pos_ + taken) {
    line.resize(next_nul_ - pos_);
    next_nul_ = text_.find('\0', pos_ + taken);
  }
  pos_ += taken;
  return true;
}

std::size_t bytes_left(std::istream& in) {
  std::streambuf& buf = *in.rdbuf();
  const std::streamoff here = buf.pubseekoff(0, std::ios::cur, std::ios::in);
  if (here < 0) return 0;
  const std::streamoff end = buf.pubseekoff(0, std::ios::end, std::ios::in);
  if (buf.pubseekpos(here, std::ios::in) != here || end < here) return 0;
  return static_cast<std::size_t>(end - here);
}

bool read_all(std::istream& in, std::string& text, std::size_t limit, bool* too_long) {
  text.clear();
  if (too_long) *too_long = false;
  // At most one byte past the limit is read: it tells that there is more.
  const std::size_t most = limit == SIZE_MAX ? limit : limit + 1;
  // A file of known size is read in one go, into its final place; a
  // pipe, or a file that grows meanwhile, goes on in blocks.
  std::streambuf& buf = *in.rdbuf();
  const std::streamoff here = buf.pubseekoff(0, std::ios::cur, std::ios::in);
  const std::streamoff end = here < 0 ? -1 : std::streamoff(buf.pubseekoff(0, std::ios::end, std::ios::in));
  if (end > here && buf.pubseekpos(here, std::ios::in) == here) {
    const auto size = static_cast<std::size_t>(end - here);
    if (size > limit) {
      if (too_long) *too_long = true;
      return true;
    }
    text.resize(size);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (!in) return !in.bad();
  }
  char buffer[1 << 16];
  while (text.size() < most) {
    const std::size_t want = std::min(sizeof buffer, most - text.size());
    if (!in.read(buffer, static_cast<std::streamsize>(want)) && in.gcount() == 0) break;
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.eof()) break;
  }
  if (text.size() > limit) {
    if (too_long) *too_long = true;
    text.clear();
    text.shrink_to_fit();
  }
  return !in.bad();
}

}  // namespace kasm51
