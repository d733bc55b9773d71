#include "lang/text_lines.h"

#include <gtest/gtest.h>

namespace kasm51::lang {
namespace {

TEST(LineIndex, LinesEndAtLineFeedCarriageReturnOrBoth) {
  const std::string text = "ab\ncd\r\nef\rgh";
  LineIndex lines(text);
  ASSERT_EQ(lines.line_count(), 4u);
  EXPECT_EQ(lines.line(0), (Span{0, 2}));
  EXPECT_EQ(lines.line(1), (Span{3, 5}));
  EXPECT_EQ(lines.line(2), (Span{7, 9}));
  EXPECT_EQ(lines.line(3), (Span{10, 12}));
  EXPECT_EQ(lines.position_of(8, Encoding::kUtf16), (Position{2, 1}));
  EXPECT_EQ(lines.offset_of({3, 1}, Encoding::kUtf16), 11u);
  // Beyond a line's end is its end; beyond the last line the text's end.
  EXPECT_EQ(lines.offset_of({1, 40}, Encoding::kUtf16), 5u);
  EXPECT_EQ(lines.offset_of({9, 0}, Encoding::kUtf16), text.size());
  EXPECT_EQ(LineIndex("x\n").line_count(), 2u);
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
