/*
 * Checks the bytes, length codes and errors of arithmetic, logic, bit and rotate statements. Each
 * test hands check_cases rows holding a source line, the expected bytes or nullptr, the length
 * code and any expected errors. A length code above 3 is itself the opcode, so 0x63 goes with the
 * bytes 63 20 01. Rejected rows fix the length code too, which shows how far encoding got.
 */
#include "statements/arith_logic.h"

#include <gtest/gtest.h>

#include "statements/encoder_test_support.h"

namespace kasm51 {
namespace {

using namespace testing;

// Register forms add n to the opcode, so add a,r3 is 28h + 3 = 2Bh. A as the source becomes the
// direct address E0h of ACC.
TEST(AddSubb, FormsAndSuffixes) {
  check_cases({
      {"add a,r3", "2B", 1}, {"addc a,@r0", "36", 1}, {"subb a,#1", "94 01", 2},
      {"add a,a", "25 E0", 2}, {"subb a,r7", "9F", 1}, {"addc a,30h", "35 30", 2},
      // A wrong suffix is error 5 and no operand is read (no error of its own).
      {"addx a,r0", nullptr, 0, {kOperand}},
      {"addcc a,r0", nullptr, 0, {kOperand}},
      {"sub a,r0", nullptr, 0, {kOperand}},
      {"subbx a,r0", nullptr, 0, {kOperand}},
      {"addx a,#300h", nullptr, 0, {kOperand}},
  });
}

// Matching forms lie 10h apart in the order ORL, ANL, XRL: 42h, 52h and 62h store to a direct
// address from A. The bit acc.1 is E0h + 1 = E1h.
TEST(Logic, FormsOfOrlAnlXrl) {
  check_cases({
      {"orl a,#0fh", "44 0F", 2}, {"anl a,r1", "59", 1}, {"xrl a,@r1", "67", 1},
      {"orl a,a", "45 E0", 2},    {"xrl a,30h", "65 30", 2},
      {"anl 20h,a", "52 20", 2},  {"orl p1,a", "42 90", 2}, {"xrl 30h,a", "62 30", 2},
      {"xrl 20h,#1", "63 20 01", 0x63}, {"orl 20h,#1", "43 20 01", 0x43},
      {"anl p1,#0feh", "53 90 FE", 0x53},
      {"orl c,p1.0", "72 90", 2}, {"anl c,/p1.0", "B0 90", 2},
      {"orl c,/acc.1", "A0 E1", 2}, {"anl c,cy", "82 D7", 2},
  });
}

// XRL has no carry form, hence the different error in the first row. A direct destination takes
// only A or immediate data.
TEST(Logic, Errors) {
  check_cases({
      {"xrl c,p1.0", nullptr, 0, {kOperation}},
      {"anl r0,a", nullptr, 0, {kOperand}},
      {"anl a", nullptr, 0, {kOperand}},
      {"orl", nullptr, 0, {kOperand}},
      {"orl a,r0,r1", nullptr, 0, {kOperand}},
      {"orl @r0,a", nullptr, 0, {kOperand}},
      {"orl #1,a", nullptr, 0, {kOperand}},
      {"orl 20h", nullptr, 0, {kOperand}},
      {"orl 20h,r0", nullptr, 0, {kOperand}},
      {"orl 20h,a,b", nullptr, 0, {kOperand}},
      {"orl c,p1.0,x", nullptr, 2, {kOperand}},  // the code stays set
      // A suffix is reported after the encoding, which stays.
      {"anlx a,r0", "58", 1, {kOperation}},
      {"xrlq 20h,#1", "63 20 01", 0x63, {kOperation}},
  });
}

// DEC lies 10h above INC: inc r7 is 08h + 7 = 0Fh and dec r0 is 18h. DPTR can only be incremented;
// A3h + 10h would be B3h, which is CPL C.
TEST(IncDec, FormsAndErrors) {
  check_cases({
      {"inc a", "04", 1},      {"dec a", "14", 1},      {"inc r7", "0F", 1},
      {"dec r0", "18", 1},     {"inc @r1", "07", 1},    {"dec @r0", "16", 1},
      {"inc 30h", "05 30", 2}, {"dec 30h", "15 30", 2}, {"inc dptr", "A3", 1},
      {"dec dptr", nullptr, 1, {kOperation}},
      {"inc @r2", nullptr, 1, {kOperand}},
      {"inc c", nullptr, 0, {kOperation}},
      {"inc #1", nullptr, 0, {kOperation}},
      {"inc @dptr", nullptr, 0, {kOperation}},
      {"inc a,b", nullptr, 0, {kOperand}},
      {"inc", nullptr, 0, {kOperand}},
      {"incx a", "04", 1, {kOperation}},
  });
}

// CPL lies 10h above CLR for A (E4h, F4h) but 10h below it for C (C3h, B3h) and for bits (C2h,
// B2h).
TEST(ClrCplSetb, FormsAndErrors) {
  check_cases({
      {"clr a", "E4", 1},         {"cpl a", "F4", 1},        {"clr c", "C3", 1},
      {"cpl c", "B3", 1},         {"clr p1.0", "C2 90", 2},  {"cpl acc.7", "B2 E7", 2},
      {"clr ea", "C2 AF", 2},     {"cpl 7fh", "B2 7F", 2},
      {"setb c", "D3", 1},        {"setb p1.0", "D2 90", 2}, {"setb 0", "D2 00", 2},
      {"clr r0", nullptr, 0, {kOperation}},
      {"cpl dptr", nullptr, 0, {kOperation}},
      {"clr", nullptr, 0, {kOperand}},
      {"clr a,b", nullptr, 0, {kOperand}},
      {"clrx a", "E4", 1, {kOperation}},
      {"setbx c", nullptr, 0, {kOperation}},
      {"set c", nullptr, 0, {kOperation}},
      {"setb", nullptr, 0, {kOperand}},
      {"setb c,c", nullptr, 0, {kOperand}},
      {"setb a", nullptr, 0, {kOperation}},
      // The evaluator's errors come with the value it returns.
      {"clr acc.8", "C2 E8", 2, {kAddress}},
      {"setb 100h", "D2 00", 2, {kOutOfPage}},
  });
}

// Rejected rows expect length code 1 as well. The operand ab is a single token, so mul a,b is
// refused.
TEST(MulDivSwapDa, FormsAndErrors) {
  check_cases({
      {"mul ab", "A4", 1},  {"div ab", "84", 1}, {"swap a", "C4", 1}, {"da a", "D4", 1},
      {"mul a,b", nullptr, 1, {kOperation}},
      {"mul ab,x", nullptr, 1, {kOperation}},
      {"mulx ab", nullptr, 1, {kOperation}},
      {"div", nullptr, 1, {kOperation}},
      {"swap b", nullptr, 1, {kOperation}},
      {"swap", nullptr, 1, {kOperation}},
      {"swa a", nullptr, 1, {kOperation}},
      {"swapp a", nullptr, 1, {kOperation}},
      {"da b", nullptr, 1, {kOperand}},
      {"da", nullptr, 1, {kOperand}},
      {"da a,b", nullptr, 1, {kOperation}},
      {"dax a", nullptr, 1, {kOperation}},
  });
}

// The opcodes rise by 10h in the order RR, RRC, RL, RLC. A wrong suffix leaves length code 1, a
// wrong operand 0.
TEST(Rotates, FormsAndErrors) {
  check_cases({
      {"rr a", "03", 1}, {"rrc a", "13", 1}, {"rl a", "23", 1}, {"rlc a", "33", 1},
      {"rlx a", nullptr, 1, {kOperation}},
      {"rrcc a", nullptr, 1, {kOperation}},
      {"rl b", nullptr, 0, {kOperation}},
      {"rl", nullptr, 0, {kOperation}},
      {"rlc a,a", nullptr, 0, {kOperation}},
  });
}

}  // namespace
}  // namespace kasm51
