#include "operands/evaluate.h"

#include <gtest/gtest.h>

#include "harness.h"
#include "operands/symbols.h"

namespace kasm51 {
namespace {

using testing::TestState;

// A state in the given pass with the labels tab (1234h) and val (FFh).
struct EvalState : TestState {
  explicit EvalState(uint16_t pass) {
    s.pass = 0;
    s.cursor.location_counter = 0x1234;
    lookup_symbol(s, "tab", true);
    s.cursor.location_counter = 0xFF;
    lookup_symbol(s, "val", true);
    s.cursor.location_counter = 0x0100;
    s.pass = pass;
  }
  // Sets the line to `field,` and reads it as the token.
  void token(const char* text) {
    s.token_buf = text;
    line(std::string(text) + ",");
  }
};

struct ValueCase {
  const char* token;
  int16_t limit;
  uint16_t pass;
  uint16_t value;
  const char* error;
};

class OperandValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OperandValue, EvaluatesNumbersNamesAndOffsets) {
  const ValueCase& c = GetParam();
  EvalState t(c.pass);
  t.token(c.token);
  EXPECT_EQ(operand_value(t.s, c.limit), c.value) << c.token;
  EXPECT_EQ(t.take_console(), *c.error ? std::string("   0:  ") + c.error + "\n" : "") << c.token;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OperandValue,
    ::testing::Values(
        ValueCase{"30h", 255, 0, 0x30, ""}, ValueCase{"300h", 255, 0, 0, "jump out of page"},
        ValueCase{"300h", 255, 1, 0, "jump out of page"},
        // A name out of range waits for pass 2.
        ValueCase{"tab", 255, 0, 0, ""}, ValueCase{"tab", 255, 1, 0, "jump out of page"},
        ValueCase{"val", 255, 1, 0xFF, ""}, ValueCase{"val+0", 255, 1, 0xFF, ""},
        ValueCase{"tab+3", -1, 1, 0x1237, ""}, ValueCase{"tab-1", -1, 1, 0x1233, ""},
        ValueCase{"tab+", -1, 1, 0x1234, ""}, ValueCase{"acc+1", -1, 1, 0xE1, ""},
        ValueCase{"tab+x", -1, 1, 0x1234, "bad operand"},
        ValueCase{"3+tab", -1, 1, 0, "bad operand"},
        ValueCase{"p1.3", -1, 1, 0, "bad address"}, ValueCase{"", -1, 1, 0, "invalid identification"},
        ValueCase{"-1", -1, 1, 0, "invalid identification"},
        ValueCase{"val-100h", -1, 1, 0xFFFF, ""}));

TEST(ImmediateValue, NeedsTheHashAndTakesNoSign) {
  EvalState t(1);
  t.token("#12h");
  EXPECT_EQ(immediate_value(t.s, 255), 0x12);
  t.token("12h");
  EXPECT_EQ(immediate_value(t.s, 255), 0);
  EXPECT_EQ(t.take_console(), "   0:  bad operand\n");
  t.token("#-1");
  EXPECT_EQ(immediate_value(t.s, 255), 0);
  EXPECT_EQ(t.take_console(), "   0:  invalid identification\n");
}

struct BitCase {
  const char* field;
  uint16_t value;
  const char* error;
};

class BitOperand : public ::testing::TestWithParam<BitCase> {};

TEST_P(BitOperand, ReadsRegisterBitNamesAndNumbers) {
  EvalState t(1);
  t.line(std::string(GetParam().field) + ",");
  EXPECT_EQ(bit_operand(t.s), GetParam().value) << GetParam().field;
  std::string e = GetParam().error;
  EXPECT_EQ(t.take_console(), e.empty() ? "" : "   0:  " + e + "\n") << GetParam().field;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitOperand,
    ::testing::Values(BitCase{"acc.7", 0xE7, ""}, BitCase{"p1.3", 0x93, ""},
                      BitCase{"tcon.1", 0x89, ""}, BitCase{"acc.8", 0xE8, "bad address"},
                      BitCase{"acc.12", 0xE1, "bad address"}, BitCase{"tab.1", 0, "bad operand"},
                      BitCase{"20h.1", 0, "bad operand"}, BitCase{"ea", 0xAF, ""},
                      BitCase{"psw", 0xD0, ""}, BitCase{"7fh", 0x7F, ""},
                      BitCase{"100h", 0, "jump out of page"}, BitCase{"tab", 0, "bad operand"}));

struct RelCase {
  const char* field;
  int16_t length_code;
  uint16_t pass;
  uint16_t value;
  const char* error;
};

class RelativeOperand : public ::testing::TestWithParam<RelCase> {};

// At address 0100h, with labels at 0102h (fwd), 0100h (here), 0181h (edge)
// 0182h (far) and 0080h (back, -130 for a two-byte jump).
TEST_P(RelativeOperand, GivesTheOffsetByte) {
  const RelCase& c = GetParam();
  TestState t;
  for (auto [name, at] : {std::pair{"fwd", 0x102}, {"here", 0x100}, {"edge", 0x181},
                          {"far", 0x182}, {"back", 0x80}, {"bk", 0x82}}) {
    t.s.cursor.location_counter = static_cast<uint16_t>(at);
    lookup_symbol(t.s, name, true);
  }
  t.s.pass = c.pass;
  t.s.cursor.location_counter = 0x100;
  t.s.length_code = c.length_code;
  t.line(std::string(",") + c.field + ",");
  EXPECT_EQ(relative_operand(t.s), c.value) << c.field;
  std::string e = c.error;
  EXPECT_EQ(t.take_console(), e.empty() ? "" : "   0:  " + e + "\n") << c.field;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeOperand,
    ::testing::Values(
        RelCase{"$", 2, 1, 0xFE, ""}, RelCase{"$", 0xB4, 1, 0xFD, ""},
        RelCase{"$+2", 2, 1, 0x00, ""}, RelCase{"$-2", 2, 1, 0xFC, ""},
        RelCase{"$+129", 2, 0, 0x7F, ""}, RelCase{"$+130", 2, 0, 0x80, "jump out of page"},
        RelCase{"$-126", 2, 0, 0x80, ""}, RelCase{"$x", 2, 1, 0xFE, "bad operand"},
        RelCase{"fwd", 2, 1, 0x00, ""}, RelCase{"here", 2, 1, 0xFE, ""},
        RelCase{"edge", 2, 1, 0x7F, ""}, RelCase{"far", 2, 1, 0x80, "jump out of page"},
        RelCase{"far", 2, 0, 0x80, ""}, RelCase{"bk", 2, 1, 0x80, ""},
        RelCase{"back", 2, 1, 0x7E, "jump out of page"},
        RelCase{"+5", 2, 1, 0x05, ""}, RelCase{"-5", 2, 1, 0xFB, ""},
        RelCase{"-128", 2, 1, 0x80, ""}, RelCase{"+128", 2, 1, 0, "jump out of page"},
        RelCase{"-0", 2, 1, 0, ""}, RelCase{"127", 2, 1, 0x7F, ""},
        RelCase{"128", 2, 1, 0, "jump out of page"}, RelCase{"", 2, 1, 0, "bad address"},
        RelCase{"5,6", 2, 1, 0, "bad address"}));

TEST(OperandTails, MulDivCjneAndBitRel) {
  TestState t;
  t.line("ab,");
  mul_div_operand(t.s, 0xA4, '\0');
  EXPECT_EQ(t.s.code_word, 0xA4);
  t.s.code_word = 7;
  for (auto [text, letter] : {std::pair{"ab,", 'x'}, {"a,b,", '\0'}, {"ab,x,", '\0'}}) {
    t.line(text);
    mul_div_operand(t.s, 0x84, letter);
    EXPECT_EQ(t.s.code_word, 7) << text;
    EXPECT_EQ(t.take_console(), "   0:  bad operation\n") << text;
  }

  t.s.pass = 1;
  t.s.length_code = 0xB4;
  t.line("#10,$,");
  imm_rel_operands(t.s);
  EXPECT_EQ(t.s.code_word, 0x0AFD);
  t.line("30h,$,");
  imm_rel_operands(t.s);
  EXPECT_EQ(t.s.code_word, 0x0AFD);  // left as it was
  EXPECT_EQ(t.take_console(), "   0:  bad operand\n");

  t.s.length_code = 0x20;
  t.line("p1.0,$,");
  bit_rel_operands(t.s);
  EXPECT_EQ(t.s.code_word, 0x90FD);
  t.line("p1.0,$,x,");
  bit_rel_operands(t.s);
  EXPECT_EQ(t.take_console(), "   0:  bad address\n   0:  bad operand\n");
}

}  // namespace
}  // namespace kasm51
