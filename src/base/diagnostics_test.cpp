#include "base/diagnostics.h"

#include <gtest/gtest.h>

#include <ostream>

#include "harness.h"

namespace kasm51 {
namespace {

using testing::TestState;

// A state whose error file is captured in memory.
struct DiagState : TestState {
  DiagState() {
    std::string reason;
    s.error_file = files.create("e.err", &reason);
  }
  std::string errors() { return files.contents["e.err"]; }
};

TEST(ReportError, WritesThePrefixedMessageToConsoleAndErrorFile) {
  DiagState t;
  const std::pair<int, const char*> cases[] = {
      {7, "   7:  invalid identification\n"},
      {12, "  12:  bad operand\n"},
      {12345, "12345:  bad operation\n"},
  };
  const int16_t codes[] = {0, 5, 4};
  std::string all;
  for (int i = 0; i < 3; ++i) {
    t.s.cursor.line_number = cases[i].first;
    report_error(t.s, codes[i]);
    EXPECT_EQ(t.take_console(), cases[i].second);
    all += cases[i].second;
  }
  EXPECT_EQ(t.errors(), all);
  EXPECT_EQ(t.s.error_count, 3);
  EXPECT_FALSE(t.s.no_error);
  EXPECT_TRUE(t.s.keep_reading);
}

TEST(ReportError, EveryCodeHasItsMessage) {
  const char* messages[] = {"invalid identification", "invalid data",
                            "undefind identification", "identification defind repeated",
                            "bad operation", "bad operand", "jump out of page", "bad address"};
  for (int16_t code = 0; code < 8; ++code) {
    DiagState t;
    t.s.cursor.line_number = 1;
    report_error(t.s, code);
    EXPECT_EQ(t.take_console(), std::string("   1:  ") + messages[code] + "\n");
  }
}

TEST(ReportError, CodeEightIsSilentAndOtherCodesStopTheReading) {
  DiagState t;
  report_error(t.s, err::kEndMissing);
  EXPECT_EQ(t.take_console(), "");
  EXPECT_EQ(t.s.error_count, 0);
  EXPECT_TRUE(t.s.no_error);
  for (int16_t code : {int16_t{-1}, int16_t{9}}) {
    DiagState u;
    u.s.cursor.line_number = 3;
    report_error(u.s, code);
    EXPECT_EQ(u.take_console(), "   3:  program is too long\n");
    EXPECT_EQ(u.errors(), "   3:  program is too long\n");
    EXPECT_FALSE(u.s.keep_reading);
    EXPECT_EQ(u.s.error_count, 1);
  }
}

TEST(PrintSummary, PassTwoShowsSymbolsThenNoError) {
  DiagState t;
  t.s.pass = 1;
  t.s.symbol_list = {{"loop", 0x1A, 1}, {"z", 0, 1}, {"verylongname", 0xBEEF, 1}};
  EXPECT_EQ(print_summary(t.s), 0);
  EXPECT_EQ(t.take_console(),
            "    LOOP     1a\n"
            "    Z      0\n"
            "    VERYLONGNAME   beef\n"
            "  no error  \n");
  EXPECT_EQ(t.s.symbol_list[0].name, "loop");
}

TEST(PrintSummary, PassOneIsSilentWithoutErrorsAndCountsThem) {
  DiagState t;
  t.s.symbol_list = {{"loop", 0x1A, 1}};
  EXPECT_EQ(print_summary(t.s), 0);
  EXPECT_EQ(t.take_console(), "");
  t.s.error_count = 3;
  EXPECT_EQ(print_summary(t.s), 3);
  EXPECT_EQ(t.take_console(), "  errors     3\n");
}

TEST(PrintSummary, UndefinedNamesEndTheRun) {
  DiagState t;
  t.s.symbol_list = {{"loop2", 2, 0}, {"ok", 1, 1}, {"far", 2, 0}};
  EXPECT_EQ(print_summary(t.s), 2);
  EXPECT_EQ(t.take_console(),
            "undefined identification : LOOP2\n"
            "undefined identification : FAR\n"
            "  errors     2\n");
  EXPECT_EQ(t.errors(), "undefined identification : LOOP2\nundefined identification : FAR\n");
  EXPECT_EQ(t.s.pass, 3);
  EXPECT_FALSE(t.s.no_error);
}

}  // namespace
}  // namespace kasm51
