// LineIndex: line starts, and characters counted in UTF-16 or UTF-8.
#include "lang/text_lines.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

void LineIndex::reset(std::string_view text) {
  text_ = text;
  starts_.assign(1, 0);
  if (text.find('\r') == std::string_view::npos) {
    // Line feeds only, the common case: found by memchr.
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* at = begin; at < end;) {
      const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
      if (!lf) break;
      at = static_cast<const char*>(lf) + 1;
      starts_.push_back(static_cast<uint32_t>(at - begin));
    }
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (c == '\r' || c == '\n') starts_.push_back(static_cast<uint32_t>(i + 1));
  }
}

Span LineIndex::line(std::size_t i) const {
  if (i >= starts_.size()) return {static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text_.size())};
  uint32_t begin = starts_[i];
  uint32_t end = i + 1 < starts_.size() ? starts_[i + 1] : static_cast<uint32_t>(text_.size());
  if (end > begin && text_[end - 1] == '\n') --end;
  if (end > begin && text_[end - 1] == '\r') --end;
  return {begin, end};
}

std::size_t LineIndex::offset_of(Position p, Encoding e) const {
  if (p.line >= starts_.size()) return text_.size();
  Span l = line(p.line);
  if (e == Encoding::kUtf8) {
    std::size_t at = std::min<std::size_t>(l.begin + std::size_t{p.character}, l.end);
    while (at > l.begin && at < l.end && is_continuation(static_cast<unsigned char>(text_[at]))) --at;
    return at;
  }
  uint32_t units = 0;
  std::size_t at = l.begin;
  while (at < l.end) {
    uint32_t n = utf16_units(static_cast<unsigned char>(text_[at]));
    if (n != 0 && units + n > p.character) break;
    units += n;
    ++at;
  }
  return at;
}

Position LineIndex::position_of(std::size_t offset, Encoding e) const {
  offset = std::min(offset, text_.size());
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  auto line = static_cast<uint32_t>(after - starts_.begin() - 1);
  std::size_t begin = starts_[line];
  if (e == Encoding::kUtf8) return {line, static_cast<uint32_t>(offset - begin)};
  uint32_t units = 0;
  for (std::size_t i = begin; i < offset; ++i) units += utf16_units(static_cast<unsigned char>(text_[i]));
  return {line, units};
}

}  // namespace kasm51::lang
