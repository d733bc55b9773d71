#include "statements/dispatch.h"

#include <gtest/gtest.h>

#include "harness.h"
#include "operands/symbols.h"
#include "scan/normalize.h"

namespace kasm51 {
namespace {

using testing::assemble_one;
using testing::TestState;
using Errors = std::vector<std::string>;

// Runs one source line through the normaliser and the dispatcher in pass 1.
std::string dispatch(TestState& t, const char* source) {
  t.s.line_buf = source;
  normalize_line(t.s);
  assemble_line(t.s);
  return t.take_console();
}

TEST(DispatchLabel, IsDefinedAtTheCounterBeforeItsStatement) {
  TestState t;
  t.s.cursor.location_counter = 0x42;
  EXPECT_EQ(dispatch(t, "start: nop\n"), "");
  ASSERT_NE(find_symbol(t.s, "start"), nullptr);
  EXPECT_EQ(find_symbol(t.s, "start")->value, 0x42);
  EXPECT_EQ(find_symbol(t.s, "start")->defined, 1);
}

TEST(DispatchLabel, OnlyEightCharactersCountAndAreTested) {
  TestState t;
  EXPECT_EQ(dispatch(t, "abcdefghij: nop\n"), "");
  EXPECT_NE(find_symbol(t.s, "abcdefgh"), nullptr);
  EXPECT_EQ(find_symbol(t.s, "abcdefghij"), nullptr);
  EXPECT_EQ(dispatch(t, "abcdefgx$%: nop\n"), "");  // characters after the eighth are not tested
}

TEST(DispatchLabel, BadFormIsReportedOnceAndTheLabelStillDefined) {
  TestState t;
  EXPECT_EQ(dispatch(t, "9lab: nop\n"), "   0:  invalid identification\n");
  EXPECT_NE(find_symbol(t.s, "9lab"), nullptr);
  EXPECT_EQ(dispatch(t, "l$b$: nop\n"), "   0:  invalid identification\n");
  EXPECT_NE(find_symbol(t.s, "l$b$"), nullptr);
  EXPECT_EQ(dispatch(t, "ok_1: nop\n"), "");
}

TEST(DispatchLabel, ALeadingColonIsNoLabelAndTheStatementFails) {
  TestState t;
  EXPECT_EQ(dispatch(t, ":nop\n"), "   0:  invalid identification\n   0:  bad operation\n");
  EXPECT_TRUE(t.s.symbol_list.empty());
}

TEST(DispatchLabel, EmptyStatementsAreBadOperations) {
  for (const char* source : {"begin:\n", "\n", "   ; note\n", "  \n"}) {
    TestState t;
    EXPECT_EQ(dispatch(t, source), "   0:  bad operation\n") << source;
  }
}

TEST(DispatchDefinitions, SecondFieldEquOrDataMakesADefinition) {
  TestState t;
  EXPECT_EQ(dispatch(t, "mov data 5\n"), "");  // defines the DATA name mov
  ASSERT_NE(find_symbol(t.s, "mov"), nullptr);
  EXPECT_EQ(find_symbol(t.s, "mov")->value, 5);
  EXPECT_EQ(t.s.length_code, length::kPosition);
  EXPECT_EQ(dispatch(t, "ten equ 10\n"), "");
  ASSERT_EQ(t.s.equ_list.size(), 1u);
  EXPECT_EQ(t.s.equ_list[0].text, "10");
  // A label in front of equ: the mnemonic is equ, which is unknown.
  EXPECT_EQ(dispatch(t, "five: equ 5\n"), "   0:  bad operation\n");
  EXPECT_NE(find_symbol(t.s, "five"), nullptr);
}

TEST(DispatchLookup, UnknownMnemonicsAndOperandFormsFail) {
  for (const char* line : {"call 1234h", "a", "#1", "equ 5", "xyz a", "dsx 1"}) {
    EXPECT_EQ(assemble_one(line).errors, Errors{"bad operation"}) << line;
  }
  EXPECT_EQ(assemble_one("call 1234h").length_code, 0);
}

// Each mnemonic reaches its case with the letters behind the cut.
TEST(DispatchLookup, CutFormsReachTheirCases) {
  struct Case {
    const char* line;
    int16_t length_code;
    uint16_t code_word;
  };
  const Case cases[] = {
      {"rl a", 1, 0x23},   {"rlc a", 1, 0x33},       {"rr a", 1, 0x03},      {"rrc a", 1, 0x13},
      {"da a", 1, 0xD4},   {"jz $", 2, 0x60FE},      {"jnz $", 2, 0x70FE},   {"jnc $", 2, 0x50FE},
      {"jc $", 2, 0x40FE}, {"jb p1.0,$", 0x20, 0x90FD}, {"jbc p1.0,$", 0x10, 0x90FD},
      {"movc a,@a+pc", 1, 0x83}, {"addc a,r0", 1, 0x38}, {"reti", 1, 0x32},
      {"db 7", -2, 7},     {"dw 1234h", -3, 0x1234}, {"ds 3", -1, 0},
  };
  for (const Case& c : cases) {
    auto r = assemble_one(c.line);
    EXPECT_EQ(r.errors, Errors{}) << c.line;
    EXPECT_EQ(r.length_code, c.length_code) << c.line;
    EXPECT_EQ(r.code_word, c.code_word) << c.line;
  }
}

}  // namespace
}  // namespace kasm51
