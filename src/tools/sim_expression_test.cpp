#include "tools/sim_expression.h"

#include <gtest/gtest.h>

#include "tools/sim_program.h"

namespace kasm51 {
namespace {

// A program run a few steps: A=5, R0=30h, iram[30h]=7, 20h.1 set, DPTR
// 1234h, xram[1234h]=99h, the DATA name COUNT at 31h holding 3.
struct Fixture {
  Fixture() {
    const char* source =
        "COUNT DATA 31H\n"
        "START: MOV A,#5\n"
        "  MOV R0,#30H\n"
        "  MOV @R0,#7\n"
        "  SETB 1\n"
        "  MOV DPTR,#1234H\n"
        "  MOV COUNT,#3\n"
        "  MOV 34H,A\n"
        "  MOV A,#99H\n"
        "  MOVX @DPTR,A\n"
        "  MOV A,#5\n"
        "DONE: SJMP DONE\n"
        "  END\n";
    EXPECT_TRUE(assemble_source("t.asm", source, program)) << program.console;
    session.load(program.segments);
    sim::RunRequest ten;
    ten.steps = 10;
    session.run(ten);
    names = ProgramNames{&program.labels, &program.data};
  }
  SimProgram program;
  sim::Session session;
  ProgramNames names;
};

TEST(SimExpression, Values) {
  Fixture f;
  const struct {
    const char* text;
    int64_t value;
  } cases[] = {
      {"a", 5},          {"A == 5", 1},          {"acc != 5", 0},        {"r0", 0x30},
      {"@r0", 7},        {"@R1", 0x30},             {"iram[30h]", 7},       {"iram[r0]", 7},
      {"iram[30h] > 3", 1},                      {"20h.1", 1},           {"20h.0", 0},
      {"xram[dptr]", 0x99}, {"dptr", 0x1234},    {"dptr+1", 0x1235},     {"code[0]", 0x74},
      {"count", 3},      {"34h", 0x34},         {"done", 0x15},         {"start", 0},
      {"pc == done", 1}, {"cy", 0},              {"!cy", 1},             {"acc.0", 1},
      {"p1", 0xFF},      {"p1.7", 1},            {"0101b + 10", 15},     {"0FFh & 0Fh", 15},
      {"1 << 4 | 1", 17},{"2 + 3 * 4", 14},      {"(2 + 3) * 4", 20},    {"-1", -1},
      {"~0 & 0FFh", 255},{"7 / 2", 3},           {"7 % 2", 1},           {"1 < 2 && 2 <= 2", 1},
      {"0 || 3 >= 4", 0},{"5 ^ 1", 4},           {"16 >> 2", 4},         {"instructions", 10},
      {"tmod", 0},       {"tr0", 0},             {"rs0 == 0", 1},        {"r0 != 0", 1},
  };
  for (const auto& c : cases) {
    ExpressionValue v;
    std::string error;
    ASSERT_TRUE(evaluate_expression(c.text, f.session.state(), f.names, v, error)) << c.text << ": " << error;
    EXPECT_EQ(v.value, c.value) << c.text;
  }
}

TEST(SimExpression, Faults) {
  Fixture f;
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"foo", "unknown name 'foo'"},
      {"1 / 0", "division by zero"},
      {"(1 + 2", "a ')' is missing"},
      {"iram[30h", "a ']' is missing"},
      {"iram[100h]", "the address 256 is out of range"},
      {"xram[-1]", "the address -1 is out of range"},
      {"30h.1", "'30h.1' is not a bit"},
      {"COUNT.1", "'COUNT.1' is not a bit"},
      {"@r2", "@ takes R0 or R1"},
      {"12x", "'12x' is not a number"},
      {"1 +", "an operand is missing"},
      {"a = 5", "an expression here cannot write; use == to compare"},
      {"1 2", "unexpected '2'"},
      {"foo[1]", "'foo[' is none of iram[, xram[, code["},
      {"1 << 64", "a shift by 64"},
      {"", "an operand is missing"},
  };
  for (const auto& c : cases) {
    ExpressionValue v;
    std::string error;
    EXPECT_FALSE(evaluate_expression(c.text, f.session.state(), f.names, v, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // Deep nesting is refused, not a stack overflow.
  ExpressionValue v;
  std::string error;
  EXPECT_FALSE(evaluate_expression(std::string(100000, '('), f.session.state(), f.names, v, error));
  EXPECT_EQ(error, "the expression is nested too deeply");
  EXPECT_FALSE(evaluate_expression(std::string(100000, '-'), f.session.state(), f.names, v, error));
}

TEST(SimExpression, Assignments) {
  Fixture f;
  const struct {
    const char* text;
    const char* check;  // an expression that holds after the write
  } cases[] = {
      {"a = 42", "a == 42 && iram[0] == 30h"},
      {"r0 = 31h", "r0 == 31h && @r0 == 3"},
      {"@r0 = 9", "count == 9"},
      {"count = count + 1", "iram[31h] == 10"},
      {"cy = 1", "cy && psw.7"},
      {"20h.1 = 0", "iram[20h] == 0"},
      {"dptr = 0ABCDh", "dpl == 0CDh && dph == 0ABh"},
      {"xram[dptr] = 1", "xram[0ABCDh] == 1"},
      {"code[100h] = 22h", "code[100h] == 22h"},
      {"p1 = 0Fh", "p1 == 0Fh"},
      {"pc = done", "pc == 15h"},
      {"sp = 50h", "sp == 50h"},
  };
  for (const auto& c : cases) {
    ExpressionValue v;
    std::string error;
    ASSERT_TRUE(assign_expression(c.text, f.session, f.names, v, error)) << c.text << ": " << error;
    ASSERT_TRUE(evaluate_expression(c.check, f.session.state(), f.names, v, error)) << c.check << ": " << error;
    EXPECT_EQ(v.value, 1) << c.text << " then " << c.check;
  }
  const struct {
    const char* text;
    const char* error;
  } faults[] = {
      {"a = 256", "the value 256 is out of range"},
      {"cy = 2", "the value 2 is out of range"},
      {"a + 1 = 2", "the left of = is not a place to write"},
      {"done = 1", "the left of = is not a place to write"},
      {"cycles = 0", "the count cannot be written"},
      {"iram[80h] = 1", "the 8051 has no internal RAM above 7Fh"},
  };
  for (const auto& c : faults) {
    ExpressionValue v;
    std::string error;
    EXPECT_FALSE(assign_expression(c.text, f.session, f.names, v, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// The place an expression names, as a data breakpoint or setVariable asks.
TEST(SimExpression, Places) {
  Fixture f;
  ExpressionValue v;
  std::string error;
  ASSERT_TRUE(evaluate_expression("iram[31h]", f.session.state(), f.names, v, error));
  ASSERT_TRUE(v.place);
  EXPECT_EQ(v.place->what, ExpectItem::What::kIram);
  EXPECT_EQ(v.place->address, 0x31);
  ASSERT_TRUE(evaluate_expression("count", f.session.state(), f.names, v, error));
  ASSERT_TRUE(v.place);
  EXPECT_EQ(v.place->what, ExpectItem::What::kByte);
  EXPECT_EQ(v.place->address, 0x31);
  ASSERT_TRUE(evaluate_expression("tcon.4", f.session.state(), f.names, v, error));
  ASSERT_TRUE(v.place);
  EXPECT_EQ(v.place->what, ExpectItem::What::kBit);
  EXPECT_EQ(v.place->address, 0x8C);
  ASSERT_TRUE(evaluate_expression("(a)", f.session.state(), f.names, v, error));
  EXPECT_FALSE(v.place);
}

}  // namespace
}  // namespace kasm51
