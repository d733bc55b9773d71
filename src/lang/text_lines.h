// Positions in a document as an editor counts them: lines ended by a line
// feed (a carriage return in front of it belongs to the line end), and
// characters within a line in UTF-16 code units or in UTF-8 bytes. A
// carriage return alone ends no line, as kasm51 reads the source and as
// Neovim and Vim show it (^M), so that the lines an editor numbers are the
// lines kasm51 numbers. The assembler works on byte offsets; LineIndex
// converts between the two, and GapText edits a text in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kasm51::lang {

// How the characters of a line are counted.
enum class Encoding : uint8_t {
  kUtf16,  // UTF-16 code units, the protocol's default
  kUtf8,   // bytes of the text as UTF-8
};

// The character set of a document's bytes (lang/charsets.h): UTF-8, or a
// set of one byte a character, which an editor counts as the Unicode
// character of each byte.
enum class Charset : uint8_t { kUtf8, kLatin1, kCp437 };

// A character of the editor's text that the document's set lacks: the
// byte written for it ('?') and the character.
struct Unencodable {
  uint32_t offset = 0;
  char32_t character = 0;
  friend bool operator==(const Unencodable&, const Unencodable&) = default;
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

  // How the bytes are counted as characters.
  void set_charset(Charset c) { charset_ = c; }
  Charset charset() const { return charset_; }
  // The first `n` bytes are not in the editor's text (a byte-order mark
  // the editor keeps apart): the first line begins behind them.
  void set_hidden(std::size_t n) { hidden_ = static_cast<uint32_t>(n); }
  std::size_t hidden() const { return hidden_; }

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
  Charset charset_ = Charset::kUtf8;
  uint32_t hidden_ = 0;
};

// A text being edited range by range: the text with a gap at the place of
// the last edit, and its line starts on either side of the gap. An edit
// costs the distance from the last one and its own size, so a batch of
// edits in the order of the text (a "replace all") costs the text's size
// once, not once per edit.
class GapText {
 public:
  // Counts characters as a LineIndex of that set and hidden bytes does.
  explicit GapText(std::string text, Charset charset = Charset::kUtf8, std::size_t hidden = 0);

  // The byte offset of a position, as LineIndex::offset_of gives it.
  std::size_t offset_of(Position p, Encoding e);
  // Replaces [begin, end) by `text` (offsets clamped to the text).
  void replace(std::size_t begin, std::size_t end, std::string_view text);
  // The text, the gap closed; the GapText is empty afterwards.
  std::string take();

 private:
  std::size_t size() const { return buf_.size() - (gap_end_ - gap_begin_); }
  char at(std::size_t i) const { return i < gap_begin_ ? buf_[i] : buf_[i + (gap_end_ - gap_begin_)]; }
  std::size_t line_count() const { return head_.size() + tail_.size(); }
  std::size_t line_start(std::size_t i) const {
    if (i == 0) return hidden_;
    return i < head_.size() ? head_[i] : size() - tail_[tail_.size() - 1 - (i - head_.size())];
  }
  void move_gap(std::size_t to);

  std::string buf_;
  Charset charset_;
  std::size_t hidden_;
  std::size_t gap_begin_, gap_end_;
  // Line starts up to the gap, from the text's beginning; those behind
  // it as their distance from the text's end, the nearest to the gap last.
  std::vector<std::size_t> head_, tail_;
};

}  // namespace kasm51::lang
