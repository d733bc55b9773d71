// LineIndex: line starts, and characters counted in UTF-16 or UTF-8.
#include "lang/text_lines.h"

#include <algorithm>
#include <cstring>

#include "lang/charsets.h"

namespace kasm51::lang {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// UTF-16 code units of the character whose first byte is c: two for the
// four-byte sequences (a surrogate pair), none for a continuation byte,
// one for everything else (a stray byte counts as one character).
uint32_t utf16_units(unsigned char c) {
  if (is_continuation(c)) return 0;
  return c >= 0xF0 && c <= 0xF7 ? 2 : 1;
}

// The units an editor counts for the character that begins with byte c.
uint32_t units_of(unsigned char c, Encoding e, Charset cs) {
  if (cs == Charset::kUtf8) return e == Encoding::kUtf16 ? utf16_units(c) : 1;
  if (e == Encoding::kUtf16 || c < 0x80) return 1;  // every character of the sets is in the BMP
  const char32_t cp = code_point(c, cs);
  return cp < 0x800 ? 2 : 3;
}

// The offset of the character-th character of the line [begin, end), the
// text read through get(i): beyond the end is the end; inside a character
// of several units or bytes is its start.
template <typename Get>
std::size_t offset_in_line(const Get& get, std::size_t begin, std::size_t end, uint32_t character, Encoding e,
                           Charset cs) {
  if (e == Encoding::kUtf8 && cs == Charset::kUtf8) {
    std::size_t at = std::min<std::size_t>(begin + std::size_t{character}, end);
    while (at > begin && at < end && is_continuation(static_cast<unsigned char>(get(at)))) --at;
    return at;
  }
  uint32_t units = 0;
  std::size_t at = begin;
  while (at < end) {
    uint32_t n = units_of(static_cast<unsigned char>(get(at)), e, cs);
    if (n != 0 && units + n > character) break;
    units += n;
    ++at;
  }
  return at;
}

// Appends where each line after the first begins: behind each line feed,
// found by memchr.
template <typename Offset>
void append_line_starts(std::string_view text, std::vector<Offset>& starts) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* at = begin; at < end;) {
    const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (!lf) break;
    at = static_cast<const char*>(lf) + 1;
    starts.push_back(static_cast<Offset>(at - begin));
  }
}

}  // namespace

void LineIndex::reset(std::string_view text) {
  text_ = text;
  starts_.assign(1, 0);
  append_line_starts(text, starts_);
}

Span LineIndex::line(std::size_t i) const {
  if (i >= starts_.size()) return {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text_.size())};
  uint32_t end = i + 1 < starts_.size() ? starts_[i + 1] : static_cast<uint32_t>(text_.size());
  uint32_t begin = i == 0 ? std::min(hidden_, end) : starts_[i];
  if (end > begin && text_[end - 1] == '\n') {
    --end;
    if (end > begin && text_[end - 1] == '\r') --end;
  }
  return {begin, end};
}

std::size_t LineIndex::offset_of(Position p, Encoding e) const {
  if (p.line >= starts_.size()) return text_.size();
  Span l = line(p.line);
  return offset_in_line([this](std::size_t i) { return text_[i]; }, l.begin, l.end, p.character, e, charset_);
}

Position LineIndex::position_of(std::size_t offset, Encoding e) const {
  offset = std::min(offset, text_.size());
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  auto line = static_cast<uint32_t>(after - starts_.begin() - 1);
  std::size_t begin = starts_[line];
  if (line == 0) {
    begin = std::min<std::size_t>(hidden_, text_.size());
    offset = std::max(offset, begin);
  }
  if (e == Encoding::kUtf8 && charset_ == Charset::kUtf8) return {line, static_cast<uint32_t>(offset - begin)};
  uint32_t units = 0;
  for (std::size_t i = begin; i < offset; ++i) units += units_of(static_cast<unsigned char>(text_[i]), e, charset_);
  return {line, units};
}

GapText::GapText(std::string text, Charset charset, std::size_t hidden)
    : buf_(std::move(text)),
      charset_(charset),
      hidden_(std::min(hidden, buf_.size())),
      gap_begin_(buf_.size()),
      gap_end_(buf_.size()) {
  head_.push_back(0);
  append_line_starts(buf_, head_);
}

void GapText::move_gap(std::size_t to) {
  const std::size_t gap = gap_end_ - gap_begin_;
  const std::size_t n = size();
  if (to < gap_begin_) {
    std::memmove(&buf_[to + gap], &buf_[to], gap_begin_ - to);
    while (head_.back() > to) {
      tail_.push_back(n - head_.back());
      head_.pop_back();
    }
  } else if (to > gap_begin_) {
    std::memmove(&buf_[gap_begin_], &buf_[gap_end_], to - gap_begin_);
    while (!tail_.empty() && n - tail_.back() <= to) {
      head_.push_back(n - tail_.back());
      tail_.pop_back();
    }
  }
  gap_begin_ = to;
  gap_end_ = to + gap;
}

std::size_t GapText::offset_of(Position p, Encoding e) {
  if (p.line >= line_count()) return size();
  std::size_t begin = line_start(p.line);
  std::size_t end = p.line + 1 < line_count() ? line_start(p.line + 1) : size();
  if (end > begin && at(end - 1) == '\n') {
    --end;
    if (end > begin && at(end - 1) == '\r') --end;
  }
  return offset_in_line([this](std::size_t i) { return at(i); }, begin, end, p.character, e, charset_);
}

void GapText::replace(std::size_t begin, std::size_t end, std::string_view text) {
  begin = std::clamp(begin, hidden_, size());
  end = std::clamp(end, begin, size());
  move_gap(begin);
  // The line starts inside the removed bytes, or right behind them, go.
  while (!tail_.empty() && size() - tail_.back() <= end) tail_.pop_back();
  gap_end_ += end - begin;
  if (gap_end_ - gap_begin_ < text.size()) {
    // A new gap, as large as the text at least.
    const std::size_t grow = std::max(text.size(), buf_.size() / 2 + 64);
    buf_.insert(gap_end_, grow, '\0');
    gap_end_ += grow;
  }
  std::memcpy(&buf_[gap_begin_], text.data(), text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') head_.push_back(begin + i + 1);
  gap_begin_ += text.size();
}

std::string GapText::take() {
  buf_.erase(gap_begin_, gap_end_ - gap_begin_);
  gap_begin_ = gap_end_ = buf_.size();
  std::string out = std::move(buf_);
  buf_.clear();
  gap_begin_ = gap_end_ = 0;
  head_.assign(1, 0);
  tail_.clear();
  return out;
}

}  // namespace kasm51::lang
