/*
 * Checks jumps, calls, returns, DJNZ, CJNE and NOP, first as single statements and then as whole
 * assembly runs. The rows given to check_cases can add a location counter and a pass to the
 * source, bytes, length code and errors, because targets depend on both. Most range tests sit in
 * pairs: the last target in reach and the first one beyond it. The run tests at the end confirm
 * that range errors appear in pass 2 with the right line number.
 */
#include "statements/branch.h"

#include <gtest/gtest.h>

#include "statements/encoder_test_support.h"

namespace kasm51 {
namespace {

using namespace testing;

// Values of the pass field in the state, which counts from zero.
constexpr uint16_t kPass1 = 0;
constexpr uint16_t kPass2 = 1;

// The top three bits of the first byte are address bits 10..8: 07FFh gives 7 * 20h + 01h = E1h.
// The location counter puts each AJMP or ACALL in the same 2 KB block as its target.
TEST(AbsoluteJumps, AjmpAcallLjmpLcall) {
  check_cases({
      {"ajmp 0123h", "21 23", 2, {}, 0x0100},
      {"acall 0123h", "31 23", 2, {}, 0x0100},
      {"ajmp 07ffh", "E1 FF", 2, {}, 0x0000},
      {"acall 0f800h", "11 00", 2, {}, 0xF900},  // bits 10..8 are 0
      {"ljmp 1234h", "02 12 34", 3},
      {"lcall 1234h", "12 12 34", 0x12},
      {"ljmp 0ffffh", "02 FF FF", 3},
  });
}

// The block is decided by the location plus 2. From 07FDh that is 07FFh, still in the first block,
// so 07FFh is in reach; from 07FEh it is 0800h, so only the block from 0800h on is.
TEST(AbsoluteJumps, PageIsThatOfTheNextInstructionAndCheckedInPassTwoOnly) {
  check_cases({
      // At 07FEh the next instruction is at 0800h, in the next block.
      {"ajmp 0100h", "21 00", 2, {}, 0x07FE, kPass1},
      {"ajmp 0100h", "21 00", 2, {kOutOfPage}, 0x07FE, kPass2},
      {"acall 0100h", "31 00", 2, {kOutOfPage}, 0x07FE, kPass2},
      {"ajmp 0800h", "01 00", 2, {}, 0x07FE, kPass2},
      {"ajmp 07ffh", "E1 FF", 2, {}, 0x07FD, kPass2},
      // The counter wraps: after FFFEh comes 0000h.
      {"ajmp 0", "01 00", 2, {}, 0xFFFE, kPass2},
  });
}

// AJMP reports kOperation where the other three report kOperand. The length code is expected in
// each row, also after an error. An operand that fails to evaluate counts as 0, so the LJMP bytes
// are still formed.
TEST(AbsoluteJumps, Errors) {
  check_cases({
      {"ajmpx 0", nullptr, 2, {kOperation}},
      {"ajmp 1,2", nullptr, 2, {kOperation}},
      {"acallx 0", nullptr, 2, {kOperand}},
      {"acall 1,2", nullptr, 2, {kOperand}},
      {"ljmpx 0", nullptr, 3, {kOperand}},
      {"ljmp 1,2", nullptr, 3, {kOperand}},
      {"lcal 0", nullptr, 0x12, {kOperand}},
      {"lcall 1,2", nullptr, 0x12, {kOperand}},
      {"ljmp", "02 00 00", 3, {kIdentification}},  // the empty token
      {"ljmp 1x", "02 00 00", 3, {kOperand}},
  });
}

// The offset counts from the end of the instruction, so a jump to itself is -2 = FEh in two bytes
// and -3 = FDh in three.
TEST(RelativeJumps, ToItself) {
  check_cases({
      {"sjmp $", "80 FE", 2}, {"jz $", "60 FE", 2}, {"jnz $", "70 FE", 2},
      {"jc $", "40 FE", 2},   {"jnc $", "50 FE", 2}, {"djnz r2,$", "DA FE", 2},
      {"djnz 30h,$", "D5 30 FD", 0xD5},
      {"jb p1.0,$", "20 90 FD", 0x20}, {"jbc acc.7,$", "10 E7 FD", 0x10},
      {"jnb tf1,$", "30 8F FD", 0x30},
      {"cjne a,#10,$", "B4 0A FD", 0xB4}, {"cjne a,30h,$", "B5 30 FD", 0xB5},
      {"cjne r7,#1,$", "BF 01 FD", 0xBF}, {"cjne r0,#0ffh,$", "B8 FF FD", 0xB8},
      {"cjne @r1,#0,$", "B7 00 FD", 0xB7}, {"cjne @r0,#0,$", "B6 00 FD", 0xB6},
      {"jmp @a+dptr", "73", 1},
  });
}

// Labels around an instruction at 0100h: for a two-byte jump the reach is
// 0082h to 0181h, for a three-byte one 0083h to 0182h.
const std::vector<std::string> kTargets = {
    "t0081 data 0081h", "t0082 data 0082h", "t0083 data 0083h", "t0102 data 0102h",
    "t0181 data 0181h", "t0182 data 0182h", "t0183 data 0183h"};

// The next instruction is at 0102h: 0181h - 0102h = 7Fh is the furthest forward and 0082h - 0102h
// = -80h the furthest back.
TEST(RelativeJumps, BothEndsOfTheReachOfATwoByteJump) {
  check_cases({
      {"sjmp t0102", "80 00", 2, {}, 0x100},
      {"sjmp t0181", "80 7F", 2, {}, 0x100},
      {"jz t0082", "60 80", 2, {}, 0x100},
      {"djnz r0,t0181", "D8 7F", 2, {}, 0x100},
      {"sjmp t0182", nullptr, 2, {}, 0x100, kPass1},  // a forward placeholder in pass 1
      {"sjmp t0182", nullptr, 2, {kOutOfPage}, 0x100, kPass2},
      {"jc t0081", nullptr, 2, {kOutOfPage}, 0x100, kPass2},
  }, kTargets);
}

// Here the next instruction is at 0103h, which moves both ends up by one. So t0182 is now in
// reach, while t0082, in reach of a two-byte jump, is not.
TEST(RelativeJumps, BothEndsOfTheReachOfAThreeByteJump) {
  check_cases({
      {"jb p1.0,t0182", "20 90 7F", 0x20, {}, 0x100},
      {"jnb p1.0,t0083", "30 90 80", 0x30, {}, 0x100},
      {"djnz 30h,t0182", "D5 30 7F", 0xD5, {}, 0x100},
      {"cjne a,#1,t0083", "B4 01 80", 0xB4, {}, 0x100},
      {"cjne r1,#1,t0182", "B9 01 7F", 0xB9, {}, 0x100},
      {"jbc p1.0,t0183", nullptr, 0x10, {kOutOfPage}, 0x100},
      {"cjne a,30h,t0082", nullptr, 0xB5, {kOutOfPage}, 0x100},
  }, kTargets);
}

// With $ the instruction length is subtracted: $+129 gives 127 in two bytes, and $+130 gives 127
// in three. A plain number is taken as the offset itself and must lie in -128 to 127.
TEST(RelativeJumps, DollarFormsAndRawOffsets) {
  check_cases({
      {"sjmp $+2", "80 00", 2}, {"sjmp $-2", "80 FC", 2}, {"sjmp $+129", "80 7F", 2},
      {"sjmp $-126", "80 80", 2},
      {"sjmp $+130", nullptr, 2, {kOutOfPage}, 0, kPass1},  // a number: both passes
      {"sjmp $-127", nullptr, 2, {kOutOfPage}},
      {"sjmp +5", "80 05", 2}, {"sjmp -5", "80 FB", 2}, {"sjmp -128", "80 80", 2},
      {"sjmp 127", "80 7F", 2}, {"sjmp 5", "80 05", 2},  // the offset itself
      {"sjmp +128", nullptr, 2, {kOutOfPage}},
      {"sjmp 128", nullptr, 2, {kOutOfPage}},
      {"jb p1.0,$+130", "20 90 7F", 0x20},
  });
}

// A wrong suffix leaves length code 2 for jz, jc and jnz, which set it first, but 0 for jb and
// jnb, which set it after the suffix matches. A surplus operand after a bit jump yields two
// errors.
TEST(RelativeJumps, SuffixAndOperandErrors) {
  check_cases({
      {"sjmpx $", nullptr, 2, {kAddress}},
      {"sjmp", nullptr, 2, {kAddress}},
      {"sjmp $,1", nullptr, 2, {kAddress}},
      {"jmp 1234h", nullptr, 1, {kAddress}},
      {"jmpx @a+dptr", nullptr, 1, {kAddress}},
      {"jmp @a+dptr,1", nullptr, 1, {kAddress}},
      {"jzx $", nullptr, 2, {kOperation}},
      {"jcx $", nullptr, 2, {kOperation}},
      {"jnzx $", nullptr, 2, {kOperation}},
      {"jn $", nullptr, 2, {kOperation}},
      {"jbx p1.0,$", nullptr, 0, {kOperation}},
      {"jnbc p1.0,$", nullptr, 0, {kOperation}},
      {"jb p1.0,$,1", nullptr, 0x20, {kAddress, kOperand}},
      {"jb p1.0", nullptr, 0x20, {kAddress}},
  });
}

// Only the last row gets as far as setting the length code, because its counter is valid and just
// the target is missing.
TEST(Djnz, Errors) {
  check_cases({
      {"djn r0,$", nullptr, 0, {kOperation}},
      {"djnzx r0,$", nullptr, 0, {kOperation}},
      {"djnz", nullptr, 0, {kOperand}},
      {"djnz a,$", nullptr, 0, {kOperation}},
      {"djnz @r0,$", nullptr, 0, {kOperation}},
      {"djnz r0", nullptr, 2, {kAddress}},
  });
}

// Length code 0 marks rows refused before a form was chosen. The others show the opcode, since the
// form was known when the rest of the line failed.
TEST(Cjne, Errors) {
  check_cases({
      {"cjn a,#1,$", nullptr, 0, {kOperation}},
      {"cjnex a,#1,$", nullptr, 0, {kOperation}},
      {"cjne", nullptr, 0, {kOperand}},
      {"cjne a", nullptr, 0, {kOperand}},
      {"cjne a,r0,$", nullptr, 0, {kOperation}},
      {"cjne c,#1,$", nullptr, 0, {kOperation}},
      {"cjne 30h,#1,$", nullptr, 0, {kOperation}},
      {"cjne @r2,#1,$", nullptr, 0, {kOperand}},
      {"cjne r0,30h,$", nullptr, 0xB8, {kOperand}},
      {"cjne r0", nullptr, 0xB8, {kOperand}},
      {"cjne @r1,a,$", nullptr, 0xB7, {kOperand}},
      {"cjne a,#1", nullptr, 0xB4, {kAddress}},
  });
}

// The suffix is still checked, and length code 1 is expected even when it is wrong.
TEST(ReturnsAndNop, OperandsAreIgnored) {
  check_cases({
      {"ret", "22", 1}, {"reti", "32", 1}, {"nop", "00", 1},
      {"ret 5", "22", 1}, {"nop 5", "00", 1},
      {"retx", nullptr, 1, {kOperation}},
      {"retii", nullptr, 1, {kOperation}},
      {"nopx", nullptr, 1, {kOperation}},
  });
}

// Whole runs: pass 1 is clean, the error comes in pass 2 with its line.
TEST(BranchRun, TargetsOutOfReachAreReportedInPassTwo) {
  struct Case {
    const char* source;
    // The whole expected text of prog.err, so a second message would fail the comparison too.
    const char* error_file;
  };
  // The SJMP ends at 2 and far is at 130, an offset of 128. The DJNZ starts at 126 and ends at
  // 129, so back is at -129. Both miss by one.
  for (const Case& c : {
           Case{" org 07feh\n ajmp 0100h\n", "   2:  jump out of page\n"},
           Case{" org 07feh\n acall 0100h\n", "   2:  jump out of page\n"},
           Case{" sjmp far\n ds 128\nfar: nop\n", "   1:  jump out of page\n"},
           Case{"back: ds 126\n djnz 30h,back\n", "   2:  jump out of page\n"},
       }) {
    RunResult r = run_in_memory(c.source);
    EXPECT_EQ(r.status, 1) << c.source;
    EXPECT_EQ(r.file("prog.err"), c.error_file) << c.source;
    std::size_t pass2 = r.console.find("pass 2");
    // Ends the test if the marker is absent, because the next check uses its position as the lower
    // bound for the message.
    ASSERT_NE(pass2, std::string::npos) << c.source;
    EXPECT_GT(r.console.find("jump out of page"), pass2) << c.source;
  }
}

TEST(BranchRun, TheLastTargetsInReachAssemble) {
  // The image is hex text with two digits a byte, so four characters are the SJMP alone. Here far
  // is at 129, an offset of 127.
  EXPECT_EQ(image_of(" sjmp far\n ds 127\nfar: nop\n").substr(0, 4), "807F");
  // The ACALL starts at 07FFh and the instruction after it at 0801h, so 0800h is in its block
  // although the call begins in the one before.
  EXPECT_EQ(image_of(" org 07fdh\n ajmp 07ffh\n acall 0800h\n"), "E1FF1100");
  // The 125 reserved bytes take 250 digits. The DJNZ ends at 128, so the offset back to 0 is -128
  // = 80h.
  EXPECT_EQ(image_of("back: ds 125\n djnz 30h,back\n").substr(250), "D53080");
}

}  // namespace
}  // namespace kasm51
