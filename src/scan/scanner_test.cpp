/*
 * The tests load text through TestState and check the scanner call by call, comparing the returned
 * flag, token_buf and scan_pos. Reading after each line() call starts at the new text's beginning.
 */
#include "scan/scanner.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace kasm51 {
namespace {

using testing::TestState;

TEST(Scanner, NextFieldWalksFieldsAndTellsTheLast) {
  TestState t;
  t.line("mov,a,#1,");
  EXPECT_FALSE(next_field(t.s));
  EXPECT_EQ(t.s.token_buf, "mov");
  // "mov" fills offsets 0 to 2, so 4 shows that its comma was consumed too.
  EXPECT_EQ(t.s.scan_pos, 4);
  EXPECT_FALSE(next_field(t.s));
  EXPECT_EQ(t.s.token_buf, "a");
  EXPECT_TRUE(next_field(t.s));
  EXPECT_EQ(t.s.token_buf, "#1");
  // At the end of the text: an empty token, still the last.
  EXPECT_TRUE(next_field(t.s));
  EXPECT_EQ(t.s.token_buf, "");
}

TEST(Scanner, RunOfCommasIsOneSeparator) {
  TestState t;
  t.line("a,,,b,");
  EXPECT_FALSE(next_field(t.s));
  EXPECT_EQ(t.s.token_buf, "a");
  EXPECT_TRUE(next_field(t.s));
  EXPECT_EQ(t.s.token_buf, "b");
}

TEST(Scanner, NextTokenStopsOnTheDelimiterWithoutConsumingIt) {
  TestState t;
  t.line(",x,");
  // An empty token leaves scan_pos on the comma, so skip_commas must run before the scan can
  // advance.
  EXPECT_FALSE(next_token(t.s, ','));
  EXPECT_EQ(t.s.token_buf, "");
  EXPECT_EQ(t.s.scan_pos, 0);
  skip_commas(t.s);
  EXPECT_EQ(t.s.scan_pos, 1);

  t.line("mov,a,b,");  // no colon: the whole rest, commas included
  EXPECT_TRUE(next_token(t.s, ':'));
  EXPECT_EQ(t.s.token_buf, "mov,a,b,");

  t.line("");
  EXPECT_TRUE(next_token(t.s, ','));
  EXPECT_EQ(t.s.token_buf, "");
}


}  // namespace
}  // namespace kasm51
