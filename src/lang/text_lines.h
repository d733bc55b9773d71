// Positions in a document as an editor counts them: lines ended by a line
// feed, a carriage return and line feed, or a carriage return alone, and
// characters within a line in UTF-16 code units or in UTF-8 bytes. The
// assembler works on byte offsets; LineIndex converts between the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kasm51::lang {

// How the characters of a line are counted.
enum class Encoding : uint8_t {
  kUtf16,  // UTF-16 code units, the protocol's default
  kUtf8,   // bytes
};

struct Position {
  uint32_t line = 0;
  uint32_t character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range&, const Range&) = default;
};

// A stretch of the document's bytes: [begin, end).
struct Span {
  uint32_t begin = 0;
  uint32_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

class LineIndex {
 public:
  LineIndex() = default;
  // Indexes `text`, which must outlive the index (or the next reset).
  explicit LineIndex(std::string_view text) { reset(text); }
  void reset(std::string_view text);

  // The same index over another copy of the same text.
  LineIndex rebased(std::string_view same_text) const {
    LineIndex copy = *this;
    copy.text_ = same_text;
    return copy;
  }

  std::size_t line_count() const { return starts_.size(); }

  // The bytes of line i without its line end.
  Span line(std::size_t i) const;

  // The byte offset of a position. A character beyond the end of its line
  // means the line's end; a line beyond the last one means the text's end.
  // A position inside a character that takes several units means its start.
  std::size_t offset_of(Position p, Encoding e) const;

  // The position of a byte offset (clamped to the text). An offset inside
  // a character of several bytes counts that character as before it.
  Position position_of(std::size_t offset, Encoding e) const;

  Range range_of(Span span, Encoding e) const {
    return {position_of(span.begin, e), position_of(span.end, e)};
  }

 private:
  std::string_view text_;
  std::vector<uint32_t> starts_{0};  // first byte of every line
};

}  // namespace kasm51::lang
