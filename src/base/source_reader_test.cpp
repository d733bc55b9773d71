#include "base/source_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace kasm51 {
namespace {

std::vector<std::string> segments(std::string_view text) {
  SourceReader reader(text);
  std::vector<std::string> out;
  for (std::string line; reader.next_line(line);) out.push_back(line);
  return out;
}

using Lines = std::vector<std::string>;

TEST(SourceReader, KeepsLineFeedsAndDropsCarriageReturnsBeforeThem) {
  EXPECT_EQ(segments("a\nb\n"), (Lines{"a\n", "b\n"}));
  EXPECT_EQ(segments("a\r\nb"), (Lines{"a\n", "b"}));
  EXPECT_EQ(segments("a\rb\r\r\n"), (Lines{"a\rb\r\n"}));  // other carriage returns stay
  EXPECT_EQ(segments(""), Lines{});
}

TEST(SourceReader, ReadsLongLinesInSegmentsOf119) {
  const std::string line200(200, 'x');
  EXPECT_EQ(segments(line200 + "\n"), (Lines{std::string(119, 'x'), std::string(81, 'x') + "\n"}));
  // Exactly 119 characters: the line feed comes as a line of its own.
  EXPECT_EQ(segments(std::string(119, 'y') + "\n"), (Lines{std::string(119, 'y'), "\n"}));
  // 118 characters and the line feed fit one read; CR LF counts as one.
  EXPECT_EQ(segments(std::string(118, 'z') + "\r\n"), (Lines{std::string(118, 'z') + "\n"}));
}

TEST(SourceReader, CtrlZEndsTheText) {
  EXPECT_EQ(segments("a\nb\x1a" "c\nd\n"), (Lines{"a\n", "b"}));
  EXPECT_EQ(segments("a\n\x1a" "b\n"), (Lines{"a\n"}));
  EXPECT_EQ(segments("\x1a"), Lines{});
}

TEST(SourceReader, NulEndsTheTextOfItsSegment) {
  EXPECT_EQ(segments(std::string("ab\0cd\nef\n", 9)), (Lines{"ab", "ef\n"}));
  std::string nul_line = std::string(1, '\0') + std::string(130, 'q') + "\n";
  EXPECT_EQ(segments(nul_line), (Lines{"", std::string(12, 'q') + "\n"}));
}

}  // namespace
}  // namespace kasm51
