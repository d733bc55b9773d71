#include "scan/normalize.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace kasm51 {
namespace {

struct NormalizeCase {
  const char* source;
  const char* rebuilt;
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, RebuildsTheLine) {
  testing::TestState t;
  t.s.line_buf = GetParam().source;
  normalize_line(t.s);
  EXPECT_EQ(t.s.line_buf, GetParam().rebuilt) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    ::testing::Values(
        NormalizeCase{"  NOP\n", "nop,"},
        NormalizeCase{"BEGIN: MOV A, #10H ; load A\n", "begin:,mov,a,,#10h,,"},
        NormalizeCase{"LOOP  : DJNZ R2,LOOP\n", "loop:,djnz,r2,loop,"},
        NormalizeCase{"\n", ""}, NormalizeCase{"", ""}, NormalizeCase{" \t, ; note\n", ""},
        NormalizeCase{"\tmov\ta,b", "mov,a,b,"},  // no line feed: cut at the end
        // The first colon makes a label part, even inside an operand.
        NormalizeCase{"mov a,x:y\n", "mov,a,x:y,"}, NormalizeCase{":nop\n", ":nop,"},
        // ';' cuts also inside quotes; letters in quotes are lowered.
        NormalizeCase{"db ';'\n", "db,',"}, NormalizeCase{"DB 'A'\n", "db,'a',"},
        // Carriage returns, form feeds and bytes from 80h pass unchanged.
        NormalizeCase{"nop\r\f\x80\n", "nop\r\f\x80,"}));

TEST(NormalizeEqu, ReplacesWholeTokensOnly) {
  testing::TestState t;
  t.s.equ_list.push_back({"5", "five"});
  t.s.equ_index.emplace("five", 0);
  t.s.equ_list.push_back({"r3", "lbl"});
  t.s.equ_index.emplace("lbl", 1);
  const NormalizeCase cases[] = {
      {"MOV A,five\n", "mov,a,5,"},
      {"mov a,#five\n", "mov,a,#five,"},
      {"mov a,five+1\n", "mov,a,five+1,"},
      {"mov a,@five\n", "mov,a,@five,"},
      {"lbl : nop\n", "r3:,nop,"},  // a label loses its blanks before the colon
      {"five:five\n", "5:5,"},
  };
  for (const auto& c : cases) {
    t.s.line_buf = c.source;
    normalize_line(t.s);
    EXPECT_EQ(t.s.line_buf, c.rebuilt) << c.source;
  }
}

TEST(NormalizeEqu, GrownLineIsKeptWhole) {
  testing::TestState t;
  const std::string text(100, 'x');
  t.s.equ_list.push_back({text, "t"});
  t.s.equ_index.emplace("t", 0);
  t.s.line_buf = "db t,t,t\n";
  normalize_line(t.s);
  EXPECT_EQ(t.s.line_buf, "db," + text + "," + text + "," + text + ",");
}

}  // namespace
}  // namespace kasm51
