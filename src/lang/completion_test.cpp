#include "lang/completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kasm51::lang {
namespace {

std::vector<std::string> labels(const std::vector<CompletionItem>& items) {
  std::vector<std::string> out;
  for (const CompletionItem& i : items) out.push_back(i.label);
  return out;
}

using Strings = std::vector<std::string>;

TEST(Completion, MnemonicsBuiltInNamesAndTheDocumentsNames) {
  Document doc("ticks data 30h\ntop equ 5\ntimer: nop\n\tsjmp t\n\tend\n");
  EXPECT_EQ(labels(complete_at(doc, {3, 7})),
            (Strings{"th0", "th1", "tl0", "tl1", "tmod", "tcon", "ti", "tb8", "tf0", "tr0", "tr1", "tf1", "ticks",
                     "top", "timer"}));
  std::vector<CompletionItem> items = complete_at(doc, {3, 7});
  auto ticks = std::find_if(items.begin(), items.end(), [](auto& i) { return i.label == "ticks"; });
  EXPECT_EQ(ticks->kind, CompletionKind::kData);
  EXPECT_EQ(ticks->detail, "DATA 30");
  // The word typed in upper case gets upper-case items; the name being
  // typed itself, never defined, is not offered.
  Document upper("\tSJ\n");
  EXPECT_EQ(labels(complete_at(upper, {0, 3})), (Strings{"SJMP"}));
  Document empty("");
  EXPECT_EQ(complete_at(empty, {0, 0}).size(), 51u + 58u);
}

struct Help {
  std::string active;  // the active signature's label
  uint32_t parameter;
};

Help help_at(const std::string& line) {
  Document doc(line + "\n");
  std::optional<SignatureHelp> h = signature_help_at(doc, {0, static_cast<uint32_t>(line.size())});
  if (!h) return {"<none>", 0};
  return {h->signatures[h->active_signature].label, h->active_parameter};
}

TEST(SignatureHelp, TheFormsOfTheMnemonicWithTheOperandAtTheCursor) {
  struct Case {
    const char* line;
    const char* active;
    uint32_t parameter;
  } cases[] = {
      {"\tmov ", "MOV A,Rn", 0},
      {"\tmov a,", "MOV A,Rn", 1},
      {"\tmov a, #", "MOV A,Rn", 1},  // the operand being typed does not choose
      {"\tmov r2,", "MOV Rn,A", 1},
      {"\tmov @r0 ", "MOV @Ri,A", 1},
      {"lab: MOV DPTR,", "MOV DPTR,#data16", 1},
      {"\tmov 30h,", "MOV direct,A", 1},
      {"\tcjne r1,#3,", "CJNE Rn,#data,rel", 2},
      {"\tanl c,", "ANL C,bit", 1},
      {"\torg ", "ORG address", 0},
      {"x equ ", "name EQU text", 1},
      {"\tdb 1,2,", "DB item,item,...", 0},
      {"\tmov", "<none>", 0},        // still typing the mnemonic
      {"\tcall ", "<none>", 0},      // no such mnemonic
      {"\tmov a, ; r0,", "<none>", 0},  // in the comment
  };
  for (const Case& c : cases) {
    Help h = help_at(c.line);
    EXPECT_EQ(h.active, c.active) << c.line;
    EXPECT_EQ(h.parameter, c.parameter) << c.line;
  }
  Document doc("\tcjne a,\n");
  SignatureHelp h = *signature_help_at(doc, {0, 8});
  ASSERT_EQ(h.signatures.size(), 4u);
  EXPECT_EQ(h.signatures[0].label, "CJNE A,direct,rel");
  EXPECT_EQ(h.signatures[0].parameters, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 6}, {7, 13}, {14, 17}}));
}

}  // namespace
}  // namespace kasm51::lang
