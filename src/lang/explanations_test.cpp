#include "lang/explanations.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "base/diagnostics.h"
#include "harness.h"

namespace kasm51::lang {
namespace {

using testing::run_in_memory;

// The messages of a run's console: every line but the banner, the pass
// messages, the symbol values, the error count and the printer question.
std::vector<std::string> console_messages(const std::string& console) {
  std::vector<std::string> out;
  std::istringstream in(console);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with("kasm51:") || line.starts_with("kestrin assembler pass") ||
        line.starts_with("  Kestrin") || line.starts_with("    ") || line.starts_with("  errors") ||
        line.starts_with("  no error") || line.starts_with("output > PRN"))
      continue;
    out.push_back(line);
  }
  return out;
}

TEST(Explanations, EveryErrorCodeHasAnEntry) {
  std::set<std::string> messages;
  for (int code = INT16_MIN; code <= INT16_MAX; ++code) messages.emplace(error_message(static_cast<int16_t>(code)));
  EXPECT_EQ(messages.size(), 9u);  // codes 0 to 7 and "program is too long"
  for (const std::string& m : messages) {
    const Explanation* e = find_explanation(m);
    ASSERT_NE(e, nullptr) << m;
    EXPECT_EQ(e->message, m);
    EXPECT_FALSE(e->plain.empty()) << m;
    EXPECT_FALSE(e->mend.empty()) << m;
  }
}

// Whole runs that make kasm51 print each of its messages about a source
// and its command line: each line it prints has its entry, found from the
// line as printed.
TEST(Explanations, EveryMessageAWholeRunPrintsHasAnEntry) {
  struct Case {
    const char* source;
    std::vector<std::string> args;
    const char* message;  // one of the lines printed
  };
  const std::vector<std::string> normal = {"p.asm", "p.lst", "p.obj"};
  const Case cases[] = {
      {"1abc: nop\n end\n", normal, "   1:  invalid identification"},
      {" ds 1,2\n end\n", normal, "   1:  invalid data"},
      {"a1: nop\na1: nop\n end\n", normal, "   2:  identification defind repeated"},
      {" foo a\n end\n", normal, "   1:  bad operation"},
      {" mov r0,r1\n end\n", normal, "   1:  bad operand"},
      {" mov a,#300\n end\n", normal, "   1:  jump out of page"},
      {" setb p1.9\n end\n", normal, "   1:  bad address"},
      {"loopcount1: djnz r7,loopcount1\n end\n", normal, "undefined identification : LOOPCOUNT1"},
      {" org 10h\n nop\n org 5\n end\n", normal, "   3: BAD ORG"},
      {" nop\n end\n", {"p.asm"}, "command error"},
  };
  std::set<std::string_view> seen;
  for (const Case& c : cases) {
    testing::RunResult r = run_in_memory(c.source, c.args, "n");
    const std::vector<std::string> lines = console_messages(r.console);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << c.source << r.console;
    for (const std::string& line : lines) {
      const Explanation* e = find_explanation(line);
      ASSERT_NE(e, nullptr) << line;
      seen.insert(e->message);
    }
  }
  // With the codes no run raises ("undefind identification") or that need
  // memory to run out, every entry is a message kasm51 prints.
  seen.insert("undefind identification");
  seen.insert("program is too long");
  seen.insert("no END statement");  // the editor floor's warning, not kasm51's message
  for (const Explanation& e : explanations()) EXPECT_TRUE(seen.count(e.message)) << e.message;
  EXPECT_EQ(find_explanation("no such message"), nullptr);
}

TEST(Explanations, ExplainGivesTheFormsOfTheStatementsMnemonic) {
  const std::string mov = explain("bad operand", "mov");
  EXPECT_TRUE(mov.starts_with(find_explanation("bad operand")->plain)) << mov;
  EXPECT_NE(mov.find("To mend it: "), std::string::npos);
  EXPECT_NE(mov.find("\n  MOV A,Rn\n"), std::string::npos) << mov;
  EXPECT_NE(mov.find("\n  MOV bit,C"), std::string::npos) << mov;
  EXPECT_NE(explain("bad operation", "org").find("ORG address"), std::string::npos);
  // No forms without a mnemonic, for an unknown one, or for a message that
  // is not about the operands.
  EXPECT_EQ(explain("bad operand", "").find("The forms"), std::string::npos);
  EXPECT_EQ(explain("bad operand", "foo").find("The forms"), std::string::npos);
  EXPECT_EQ(explain("identification defind repeated", "nop").find("The forms"), std::string::npos);
  EXPECT_EQ(explain("no such message", "mov"), "");
}

// The bad operations a student of another dialect writes by habit: each
// told in its own words; any other line keeps the message's own.
TEST(Explanations, ABadOperationOfItsOwnShapeIsToldInItsWords) {
  struct Case {
    std::string_view line;
    std::size_t statement;  // the bytes before the comment
    Shape shape;
    std::string_view said;  // a piece of the explanation
  };
  const Case cases[] = {
      {"", 0, Shape::kEmptyLine, "An empty line is an error in this dialect"},
      {" \t ", 3, Shape::kEmptyLine, "Write a comment line, starting with ;"},
      {"\t; a comment", 1, Shape::kIndentedComment, "in its first column"},
      {"loop:", 5, Shape::kLoneLabel, "A label alone on its line"},
      {"  loop:\t; the loop", 7, Shape::kLoneLabel, "Join it to the next statement"},
      {"loop: foo", 9, Shape::kOther, "unknown mnemonic"},
      {"1x:", 3, Shape::kOther, "unknown mnemonic"},
      {"\tfoo a", 6, Shape::kOther, "unknown mnemonic"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape_of(c.line, c.line.substr(0, c.statement)), c.shape) << c.line;
    const std::string text = explain("bad operation", "", c.line, c.line.substr(0, c.statement));
    EXPECT_NE(text.find(c.said), std::string::npos) << c.line << ": " << text;
    EXPECT_NE(text.find("To mend it: "), std::string::npos) << text;
  }
  // Another message on an empty line keeps its own words.
  EXPECT_EQ(explain("bad operand", "", "", ""), explain("bad operand", ""));
}

}  // namespace
}  // namespace kasm51::lang
