#include "statements/source_operand.h"

#include <gtest/gtest.h>

#include "harness.h"
#include "statements/encoder_test_support.h"

namespace kasm51 {
namespace {

using namespace testing;

TEST(CheckIndirectReg, AcceptsOnlyR0AndR1) {
  TestState t;
  for (const char* ok : {"@r0", "@r1"}) {
    t.s.token_buf = ok;
    EXPECT_TRUE(check_indirect_reg(t.s)) << ok;
  }
  for (const char* bad : {"@r2", "@r7", "@x0", "@r0x", "@r", "@", "r0", "@R0"}) {
    t.s.token_buf = bad;
    EXPECT_FALSE(check_indirect_reg(t.s)) << bad;
  }
  EXPECT_EQ(t.take_console(), "");  // it reports nothing itself
}

TEST(EncodeSource, AccumulatorModeForEverySourceAndInstruction) {
  check_cases({
      // A is the direct address E0h.
      {"mov a,a", "E5 E0", 2}, {"xch a,a", "C5 E0", 2}, {"orl a,a", "45 E0", 2},
      {"add a,a", "25 E0", 2}, {"mov a,acc", "E5 E0", 2},
      // MOV A,#data is 74h (E4h is CLR A).
      {"mov a,#12h", "74 12", 2}, {"add a,#12h", "24 12", 2}, {"subb a,#12h", "94 12", 2},
      {"addc a,#0ffh", "34 FF", 2}, {"xrl a,#0", "64 00", 2},
      {"mov a,r7", "EF", 1}, {"xch a,r0", "C8", 1}, {"anl a,r3", "5B", 1},
      {"add a,@r1", "27", 1}, {"mov a,@r0", "E6", 1}, {"subb a,@r1", "97", 1},
      {"mov a,30h", "E5 30", 2}, {"addc a,psw", "35 D0", 2}, {"orl a,acc+1", "45 E1", 2},
  });
}

TEST(EncodeSource, DirectModeThroughMov) {
  check_cases({
      {"mov 30h,40h", "85 40 30", 0x85},  // source address first
      {"mov 30h,#5", "75 30 05", 0x75},
      {"mov 30h,a", "F5 30", 2},
      {"mov b,r5", "8D F0", 2},
      {"mov 30h,@r1", "87 30", 2},
  });
  LineResult r = assemble_one("mov 30h,40h");
  EXPECT_EQ(r.code_word, 0x4030);
  r = assemble_one("mov 30h,#5");
  EXPECT_EQ(r.code_word, 0x3005);
}

TEST(EncodeSource, ErrorsLeaveTheStatementResultAlone) {
  check_cases({
      {"xch a,#12h", nullptr, 0, {kOperation}},
      {"xch a,#300h", nullptr, 0, {kOutOfPage, kOperation}},  // the value is evaluated first
      {"add a", nullptr, 0, {kOperand}},
      {"add a,r0,r1", nullptr, 0, {kOperand}},
      {"add r0,a", nullptr, 0, {kOperand}},
      {"add", nullptr, 0, {kOperand}},
      {"add a,@r2", nullptr, 0, {kOperand}},
      {"add a,@r0x", nullptr, 0, {kOperand}},
      {"add a,c", nullptr, 0, {kOperand}},
      {"add a,dptr", nullptr, 0, {kOperand}},
      {"add a,@dptr", nullptr, 0, {kOperand}},
      {"add a,dw", nullptr, 0, {kOperand}},  // a keyword is never a symbol here
      {"mov 30h,@r2", nullptr, 0, {kOperand}},
      {"mov 30h,dptr", nullptr, 0, {kOperand}},
  });
}

TEST(EncodeSource, EvaluatorErrorsComeWithTheValueStored) {
  check_cases({
      {"add a,#256", "24 00", 2, {kOutOfPage}},
      {"mov a,100h", "E5 00", 2, {kOutOfPage}},
      {"mov 30h,#1x", "75 30 00", 0x75, {kOperand}},
  });
}

}  // namespace
}  // namespace kasm51
