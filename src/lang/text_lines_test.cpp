#include "lang/text_lines.h"

#include <gtest/gtest.h>

namespace kasm51::lang {
namespace {

TEST(LineIndex, LinesEndAtLineFeedOrCarriageReturnAndLineFeed) {
  // A carriage return alone is a character of its line, as kasm51 reads it.
  const std::string text = "ab\ncd\r\nef\rgh";
  LineIndex lines(text);
  ASSERT_EQ(lines.line_count(), 3u);
  EXPECT_EQ(lines.line(0), (Span{0, 2}));
  EXPECT_EQ(lines.line(1), (Span{3, 5}));
  EXPECT_EQ(lines.line(2), (Span{7, 12}));
  EXPECT_EQ(lines.position_of(8, Encoding::kUtf16), (Position{2, 1}));
  EXPECT_EQ(lines.offset_of({2, 4}, Encoding::kUtf16), 11u);
  // Beyond a line's end is its end; beyond the last line the text's end.
  EXPECT_EQ(lines.offset_of({1, 40}, Encoding::kUtf16), 5u);
  EXPECT_EQ(lines.offset_of({9, 0}, Encoding::kUtf16), text.size());
  EXPECT_EQ(LineIndex("x\n").line_count(), 2u);
}

// Edits through the gap give what edits of a plain string give, wherever
// they fall and in whatever order.
TEST(GapText, EditsAsAStringWouldBeEdited) {
  std::string plain = "one\ntwo\r\nthree\nfour";
  GapText gap(plain);
  struct Edit {
    Position start, end;
    const char* text;
  } edits[] = {
      {{3, 1}, {3, 2}, "O"},         {{0, 0}, {0, 0}, "zero\n"},   {{2, 3}, {3, 2}, "\n\nx"},
      {{1, 1}, {1, 3}, ""},          {{9, 0}, {9, 0}, "\nend\n"}, {{0, 2}, {4, 1}, "\r\n"},
      {{1, 9}, {1, 9}, "\xC3\xA9!"}, {{1, 2}, {1, 3}, "-"},        {{0, 0}, {99, 0}, "all\nnew"},
  };
  for (const Edit& e : edits) {
    LineIndex lines(plain);
    std::size_t b = lines.offset_of(e.start, Encoding::kUtf16);
    std::size_t en = std::max(b, lines.offset_of(e.end, Encoding::kUtf16));
    EXPECT_EQ(gap.offset_of(e.start, Encoding::kUtf16), b) << e.text;
    EXPECT_EQ(gap.offset_of(e.end, Encoding::kUtf8), lines.offset_of(e.end, Encoding::kUtf8)) << e.text;
    plain.replace(b, en - b, e.text);
    gap.replace(b, en, e.text);
  }
  EXPECT_EQ(gap.take(), plain);
}

TEST(LineIndex, CountsUtf16UnitsOrBytes) {
  // e-acute takes 2 bytes and one unit; the emoji 4 bytes and two units.
  const std::string text = "\xC3\xA9x\xF0\x9F\x98\x80y";
  LineIndex lines(text);
  struct Case {
    std::size_t offset;
    uint32_t utf16, utf8;
  } cases[] = {{0, 0, 0}, {2, 1, 2}, {3, 2, 3}, {7, 4, 7}, {8, 5, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(lines.position_of(c.offset, Encoding::kUtf16).character, c.utf16) << c.offset;
    EXPECT_EQ(lines.position_of(c.offset, Encoding::kUtf8).character, c.utf8) << c.offset;
    EXPECT_EQ(lines.offset_of({0, c.utf16}, Encoding::kUtf16), c.offset) << c.offset;
    EXPECT_EQ(lines.offset_of({0, c.utf8}, Encoding::kUtf8), c.offset) << c.offset;
  }
  // Inside a character: its start.
  EXPECT_EQ(lines.offset_of({0, 3}, Encoding::kUtf16), 3u);
  EXPECT_EQ(lines.offset_of({0, 5}, Encoding::kUtf8), 3u);
}

}  // namespace
}  // namespace kasm51::lang
