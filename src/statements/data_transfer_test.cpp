#include "statements/data_transfer.h"

#include <gtest/gtest.h>

#include "statements/encoder_test_support.h"

namespace kasm51 {
namespace {

using namespace testing;

TEST(Mov, EveryForm) {
  check_cases({
      {"mov a,r2", "EA", 1},          {"mov a,@r1", "E7", 1},
      {"mov a,#0", "74 00", 2},       {"mov a,30h", "E5 30", 2},
      {"mov a,a", "E5 E0", 2},        {"mov r3,a", "FB", 1},
      {"mov r0,#0ffh", "78 FF", 2},   {"mov r7,30h", "AF 30", 2},
      {"mov @r0,a", "F6", 1},         {"mov @r1,#0", "77 00", 2},
      {"mov @r0,sp", "A6 81", 2},     {"mov 30h,a", "F5 30", 2},
      {"mov p1,r6", "8E 90", 2},      {"mov 30h,@r0", "86 30", 2},
      {"mov 30h,#0ffh", "75 30 FF", 0x75}, {"mov 30h,40h", "85 40 30", 0x85},
      {"mov p1.0,c", "92 90", 2},     {"mov c,acc.7", "A2 E7", 2},
      {"mov dptr,#1234h", "90 12 34", 0x90}, {"mov dptr,#0ffffh", "90 FF FF", 0x90},
  });
}

TEST(Mov, SecondOperandCMakesADestinationABitAddress) {
  check_cases({{"mov 20h,c", "92 20", 2}, {"mov ea,c", "92 AF", 2}});
}

TEST(Mov, Errors) {
  check_cases({
      {"mov", nullptr, 0, {kOperand}},
      {"mov #5,a", nullptr, 0, {kOperation}},
      {"mov @dptr,a", nullptr, 0, {kOperation}},
      {"mov @a+dptr,a", nullptr, 0, {kOperation}},
      {"mov add,a", nullptr, 0, {kOperation}},
      {"mov a,c", nullptr, 0, {kOperand}},
      {"mov dptr,#", nullptr, 0, {kOperand}},
      {"mov dptr,1234h", nullptr, 0, {kOperand}},
      {"mov dptr", nullptr, 0, {kOperand}},
      {"mov dptr,#1,2", nullptr, 0, {kOperand}},
      {"mov c,p1.0,x", nullptr, 2, {kOperand}},  // the code stays set
      {"mov r0,r1", nullptr, 0, {kOperand}},
      {"mov @r0,@r1", nullptr, 0, {kOperand}},
      {"mov r0", nullptr, 0, {kOperand}},
      {"mov r0,a,b", nullptr, 0, {kOperand}},
      {"mov @r2,a", nullptr, 0, {kOperand}},
      {"mov 30h,40h,50h", nullptr, 0, {kOperand}},
      {"mov 30h", nullptr, 0, {kOperand}},
      {"mov 30h,dptr", nullptr, 0, {kOperand}},
      {"mov 300h", nullptr, 0, {kOutOfPage, kOperand}},  // destination evaluated first
  });
}

TEST(MovcMovx, FormsAndErrors) {
  check_cases({
      {"movc a,@a+dptr", "93", 1}, {"movc a,@a+pc", "83", 1},
      {"movx a,@dptr", "E0", 1},   {"movx a,@r0", "E2", 1},   {"movx a,@r1", "E3", 1},
      {"movx @dptr,a", "F0", 1},   {"movx @r0,a", "F2", 1},   {"movx @r1,a", "F3", 1},
      {"movcx a,@a+pc", nullptr, 0, {kOperation}},  // before the operands are read
      {"movc", nullptr, 0, {kOperand}},
      {"movz", nullptr, 0, {kOperand}},
      {"movz a,b", nullptr, 1, {kOperation}},
      {"movc @a+dptr,a", nullptr, 1, {kOperand}},
      {"movc a,@dptr", nullptr, 1, {kOperand}},
      {"movc a", nullptr, 1, {kOperand}},
      {"movx a,@r2", nullptr, 1, {kOperand}},
      {"movx @r2,a", nullptr, 1, {kOperand}},
      {"movx @r0,b", nullptr, 1, {kOperand}},
      {"movx @dptr,a,b", nullptr, 1, {kOperand}},
      {"movx a,@dptr,b", nullptr, 1, {kOperand}},
      {"movx @r0,@r1", nullptr, 1, {kOperand}},
      {"movx dptr,a", nullptr, 1, {kOperand}},
  });
}

TEST(XchXchd, FormsAndErrors) {
  check_cases({
      {"xch a,r5", "CD", 1}, {"xch a,@r0", "C6", 1}, {"xch a,30h", "C5 30", 2},
      {"xch a,a", "C5 E0", 2}, {"xchd a,@r1", "D7", 1}, {"xchd a,@r0", "D6", 1},
      {"xch a,#1", nullptr, 0, {kOperation}},
      {"xch r0,a", nullptr, 0, {kOperand}},
      {"xchd a,r1", nullptr, 1, {kOperand}},
      {"xchd a,@r2", nullptr, 1, {kOperand}},
      {"xchd", nullptr, 0, {kOperand}},
      {"xchd b,@r0", nullptr, 0, {kOperand}},
      {"xchd a", nullptr, 0, {kOperand}},
      {"xchd a,@r0,x", nullptr, 0, {kOperand}},
      {"xchdd a,@r0", nullptr, 0, {kOperation}},
      {"xchz a,r0", nullptr, 0, {kOperation}},
  });
}

TEST(PushPop, FormsAndErrors) {
  check_cases({
      {"push 0e0h", "C0 E0", 2}, {"push acc", "C0 E0", 2}, {"push a", "C0 E0", 2},
      {"pop psw", "D0 D0", 2},   {"pop 7fh", "D0 7F", 2},
      {"push", "C0 00", 2, {kIdentification}},  // the empty token
      {"push 30h,31h", nullptr, 2, {kOperation}},
      {"pushx 30h", nullptr, 2, {kOperation}},
      {"pus 30h", nullptr, 2, {kOperation}},
      {"popx 30h", nullptr, 2, {kOperation}},
      {"push 100h", "C0 00", 2, {kOutOfPage}},
  });
}

TEST(PushPop, NameOutOfRangeWaitsForPassTwo) {
  std::vector<std::string> before = {"org 1234h", "far: nop"};
  check_cases({{"push far", "C0 00", 2, {}, 0, 0}, {"push far", "C0 00", 2, {kOutOfPage}, 0, 1}},
              before);
}

}  // namespace
}  // namespace kasm51
