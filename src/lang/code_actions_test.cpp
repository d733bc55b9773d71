#include "lang/code_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kasm51::lang {
namespace {

// The text with the action's edits made (from the last, so that the
// earlier positions hold).
std::string applied(Document& doc, const CodeAction& action) {
  std::string text = doc.text();
  std::vector<TextEdit> edits = action.edits;
  std::sort(edits.begin(), edits.end(), [](const TextEdit& x, const TextEdit& y) {
    return std::tie(x.range.start.line, x.range.start.character) > std::tie(y.range.start.line, y.range.start.character);
  });
  for (const TextEdit& e : edits) {
    std::size_t b = doc.offset_of(e.range.start), en = doc.offset_of(e.range.end);
    text.replace(b, en - b, e.text);
  }
  return text;
}

std::vector<std::string> messages(std::string text) {
  Document doc(std::move(text));
  std::vector<std::string> out;
  for (const Diagnostic& d : diagnostics(doc))
    if (d.severity == Severity::kError) out.push_back(d.message);
  return out;
}

TEST(CodeActions, EachFixMendsItsErrorAndChangesNothingElse) {
  const std::string far = "\tds 200\nfar:\tnop\n";
  struct Case {
    std::string source;
    Position at;
    std::string title;
    std::string fixed;  // the text after the fix
  } cases[] = {
      {"\tsjmp far\n" + far + "\tend\n", {0, 2}, "Use AJMP: it reaches the 2 KB page, in 2 bytes (nothing moves)",
       "\tajmp far\n" + far + "\tend\n"},
      {"\tsjmp far\n" + far + "\tend\n", {0, 2}, "Use LJMP: it reaches the whole 64 KB", "\tljmp far\n" + far + "\tend\n"},
      {"\tjz far ; go\n" + far + "\tend\n", {0, 2}, "Branch around an AJMP: JNZ over AJMP far",
       "\tjnz $+4\n\tajmp far ; go\n" + far + "\tend\n"},
      {"\tjb p1.0, far\n" + far + "\tend\n", {0, 2}, "Branch around an AJMP: JNB over AJMP far",
       "\tjnb p1.0,$+5\n\tajmp far\n" + far + "\tend\n"},
      // Another page: over an LJMP; the file's layout (tabs, upper case).
      {"\tJZ\tfar\n\torg 800h\nfar:\tnop\n\tend\n", {0, 2}, "Branch around an LJMP: JNZ over LJMP far",
       "\tJNZ\t$+5\n\tLJMP\tfar\n\torg 800h\nfar:\tnop\n\tend\n"},
      {"top:\tjc\tfar\r\n  " + far.substr(1, 6) + "\r\nfar:\tnop\r\n  end\r\n", {0, 6}, "Branch around an AJMP: JNC over AJMP far",
       "top:\tjnc\t$+4\r\n  ajmp\tfar\r\n  ds 200\r\nfar:\tnop\r\n  end\r\n"},
      {"\tacall 900h\n\tend\n", {0, 2}, "Use LCALL: it reaches the whole 64 KB", "\tlcall 900h\n\tend\n"},
      {"loopcount1: djnz r7,loopcount1\n\tend\n", {0, 22}, "Shorten 'loopcount1' to 'loopcoun': only 8 characters of a label count",
       "loopcoun: djnz r7,loopcoun\n\tend\n"},
      {"loop: djnz r7,lop\n\tsjmp lop\n\tend\n", {1, 7}, "Change 'lop' to 'loop'", "loop: djnz r7,loop\n\tsjmp loop\n\tend\n"},
      {"count data 30h\n\tmov a,cuont\n\tend\n", {1, 8}, "Change 'cuont' to 'count'",
       "count data 30h\n\tmov a,count\n\tend\n"},  // two letters swapped
      {"\tnop\n\n\tend\n", {1, 0}, "Make the empty line a comment line: kasm51 takes no empty line", "\tnop\n;\n\tend\n"},
      {"lab:\n\tnop\n\tsjmp lab\n\tend\n", {0, 1}, "Join the label to the next statement: a label stands in front of a statement",
       "lab:\tnop\n\tsjmp lab\n\tend\n"},
      {"limit equ #10\n\tmov a,#limit\n\tend\n", {1, 9}, "Write 'limit': its EQU text '#10' holds the '#' already",
       "limit equ #10\n\tmov a,limit\n\tend\n"},
      {"lim EQU 10\n\tmov a,#lim\n\tend\n", {1, 9},
       "Define 'lim' by DATA: EQU replaces whole fields only, so '#lim' is looked up as a label",
       "lim DATA 10\n\tmov a,#lim\n\tend\n"},
      {"\tnop ; " + std::string(120, 'x') + "\n\tend\n", {0, 125}, "Move the comment onto a line of its own: a line is read in pieces of 119 characters",
       "; " + std::string(116, 'x') + "\n;" + std::string(4, 'x') + "\n\tnop\n\tend\n"},
      {"\tnop\n \t\n\tend\n", {1, 0}, "Make the empty line a comment line: kasm51 takes no empty line", "\tnop\n;\n\tend\n"},
      {"\tnop\n\t; a note\n\tend\n", {1, 0}, "Move the ; to the first column", "\tnop\n; a note\n\tend\n"},
      {"loop: \r\n  djnz r7,loop\r\n\tend\r\n", {0, 2}, "Join the label to the next statement: a label stands in front of a statement",
       "loop:  djnz r7,loop\r\n\tend\r\n"},
  };
  for (const Case& c : cases) {
    Document doc(c.source);
    std::vector<CodeAction> actions = code_actions(doc, {c.at, c.at});
    auto it = std::find_if(actions.begin(), actions.end(), [&](const CodeAction& a) { return a.title == c.title; });
    ASSERT_NE(it, actions.end()) << c.source << (actions.empty() ? "" : actions[0].title);
    const std::string fixed = applied(doc, *it);
    EXPECT_EQ(fixed, c.fixed);
    std::vector<std::string> before = messages(c.source), after = messages(fixed);
    // An undefined name is marked at each use; any other error once.
    if (it->diagnostic.message.starts_with("undefined identification"))
      std::erase(before, it->diagnostic.message);
    else
      before.erase(std::find(before.begin(), before.end(), it->diagnostic.message));
    EXPECT_EQ(after, before) << fixed;
  }
}

TEST(CodeActions, NoFixWhereNoneMends) {
  struct Case {
    const char* source;
    Position at;
  } cases[] = {
      {"\tmov a,#300\n\tend\n", {0, 2}},              // not a jump
      {"\tsjmp nowhere\n\tend\n", {0, 2}},            // nothing defined near it
      {"loopcount1: nop\nloopcount2: nop\n\tsjmp loopcount1\n\tend\n", {2, 8}},  // the 8 are taken twice
      {"loop:\n; a comment\n\tsjmp loop\n\tend\n", {0, 2}},  // no statement to join it to
  };
  for (const Case& c : cases) {
    Document doc(c.source);
    std::vector<std::string> titles;
    for (const CodeAction& a : code_actions(doc, {c.at, c.at})) titles.push_back(a.title);
    EXPECT_EQ(titles, std::vector<std::string>{}) << c.source;
  }
}

}  // namespace
}  // namespace kasm51::lang
