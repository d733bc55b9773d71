#include "scan/normalize.h"

#include <gtest/gtest.h>

#include "base/run_observer.h"
#include "harness.h"
#include "scan/scanner.h"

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

// While an observer listens, each character of the normalised line keeps
// its column in the line as read; one of an EQU text has none.
TEST(NormalizeColumns, EveryNameKnowsWhereItStands) {
  testing::TestState t;
  RunObserver observer;
  t.s.io.observer = &observer;
  t.s.equ_list.push_back({"#12", "twelve"});
  t.s.equ_index.emplace("twelve", 0);
  struct Case {
    const char* source;
    const char* name;  // as the normalised line holds it
    int column;        // in the line as read, -1: not in it
  } cases[] = {
      {"  Lbl  : mov A , x ; c\n", "lbl", 2},
      {"  Lbl  : mov A , x ; c\n", "x", 17},
      {"\tDB 'x', x\n", "x", 9},  // the second x: a search would find the quoted one
      {"mov a,twelve\n", "#12", -1},
      {"t2: mov r0,twelve,t2\n", "t2", 0},
  };
  for (const Case& c : cases) {
    t.s.line_buf = c.source;
    normalize_line(t.s);
    const std::string_view line = t.s.line_buf;
    std::size_t at = line.rfind(c.name);
    ASSERT_NE(at, std::string_view::npos) << c.source << " " << line;
    if (std::string_view(c.name) == "lbl" || std::string_view(c.name) == "t2") at = line.find(c.name);
    const NamePlace place = name_place(t.s, line.substr(at, std::string_view(c.name).size()));
    EXPECT_EQ(place.column, c.column) << c.source << " " << c.name;
  }
  // A copy cut by the scanner knows where it was cut from.
  t.s.line_buf = "  sjmp   far\n";
  normalize_line(t.s);
  t.s.scan_pos = 0;
  next_field(t.s);
  next_field(t.s);
  EXPECT_EQ(name_place(t.s, t.s.token_buf).column, 9);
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
