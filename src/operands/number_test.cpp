#include "operands/number.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace kasm51 {
namespace {

struct NumberCase {
  const char* text;  // with its prefix character
  int16_t limit;
  uint16_t value;
  const char* error;  // "" for none
};

class ParseNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumber, ReadsRadixSignAndLimit) {
  const NumberCase& c = GetParam();
  testing::TestState t;
  EXPECT_EQ(parse_number(t.s, c.text, c.limit), c.value) << c.text;
  std::string expected = *c.error ? std::string("   0:  ") + c.error + "\n" : "";
  EXPECT_EQ(t.take_console(), expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNumber,
    ::testing::Values(
        NumberCase{"#0ffh", 255, 255, ""}, NumberCase{"#100h", 255, 0, "jump out of page"},
        NumberCase{"#0ffffh", -1, 0xFFFF, ""},
        NumberCase{"#0ffffh", 255, 0, "jump out of page"},  // negative as a signed number
        NumberCase{"#1010b", -1, 10, ""}, NumberCase{"#12b", -1, 0, "bad operand"},
        NumberCase{"#0bh", -1, 11, ""}, NumberCase{"#0ab", -1, 0, "bad operand"},
        NumberCase{"#10d", -1, 0, "bad operand"}, NumberCase{"#17o", -1, 0, "bad operand"},
        NumberCase{"#17q", -1, 0, "bad operand"}, NumberCase{"#1_0", -1, 0, "bad operand"},
        NumberCase{"#1-2", -1, 0, "bad operand"}, NumberCase{"#0FFh", -1, 0, "bad operand"},
        // The minus rule: 8-bit two's complement up to 128, no limit check.
        NumberCase{"#-1", 127, 0xFF, ""}, NumberCase{"#-128", 0, 0x80, ""},
        NumberCase{"#-0", -1, 0, ""}, NumberCase{"#-129", 255, 129, ""},
        NumberCase{"#-200", 255, 200, ""}, NumberCase{"#-200", 127, 0, "jump out of page"},
        // 16-bit wrap, and the empty literal.
        NumberCase{"#70000", -1, 4464, ""}, NumberCase{"#", 5, 0, ""}, NumberCase{"", 5, 0, ""},
        NumberCase{"#h", -1, 0, ""}, NumberCase{"#b", -1, 0, ""},
        // A sign in the prefix position is not read.
        NumberCase{"-5", 128, 5, ""}, NumberCase{"+128", 128, 128, ""}));

}  // namespace
}  // namespace kasm51
