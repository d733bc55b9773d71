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

TEST(Completion, WhatTheFieldAtTheCursorTakes) {
  const std::string program = "ticks data 30h\ntop equ 5\ntimer: nop\n1bad: nop\n";
  struct Case {
    const char* line;
    Strings want;
  } cases[] = {
      {"\tsjmp t", {"top", "timer"}},                             // a jump target: labels (and EQU names)
      {"\tmov t", {"th0", "th1", "tl0", "tl1", "tmod", "tcon", "ti", "tb8", "tf0", "tr0", "tr1", "tf1", "ticks", "top"}},
      {"\tsetb t", {"ti", "tb8", "tf0", "tr0", "tr1", "tf1", "ticks", "top"}},    // a bit
      {"\tmov a,@", {"@r0", "@r1"}},
      {"\tmov a,#t", {"#ticks", "#timer"}},
      {"\tmov dptr,#t", {"#ticks", "#timer"}},
      {"\tmov a,t", {"th0", "th1", "tl0", "tl1", "tmod", "tcon", "ticks", "top"}},  // A,direct; top is 5
      {"\tmov p1.0,", {"c"}},                                      // MOV bit,C only
      {"\tmovc a,", {"@a+dptr", "@a+pc"}},
      {"\tinc r", {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}},
      {"\tSJ", {"SJMP"}},                                          // the mnemonic field, in upper case
      {"lbl: da", {"da", "data"}},
      {"\tmov a,r0 ; t", {}},                                      // in a comment
      {"\tfoo t", {}},                                             // no such mnemonic
  };
  for (const Case& c : cases) {
    Document doc(program + c.line + "\n\tend\n");
    const auto line = static_cast<uint32_t>(4);
    const auto column = static_cast<uint32_t>(std::string(c.line).size());
    EXPECT_EQ(labels(complete_at(doc, {line, column})), c.want) << c.line;
  }
  Document doc(program + "\tsjmp ti\n\tend\n");
  std::vector<CompletionItem> items = complete_at(doc, {4, 8});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, CompletionKind::kLabel);
  EXPECT_EQ(items[0].detail, "label 0000h");
  EXPECT_EQ(items[0].replaces, (Span{52, 54}));  // the word typed
  Document empty("");
  EXPECT_EQ(complete_at(empty, {0, 0}).size(), 51u);  // the mnemonics and directives
}

TEST(Completion, OnlyWhatAssemblesHere) {
  // Where the line lies comes from the last text without errors.
  const std::string program = "\torg 0\nnear: nop\n\tnop\n\tds 200\nfar: nop\n\torg 800h\nfaraway: nop\n"
                              "cr data 0dh\nport data 100h\n\tend\n";
  struct Case {
    const char* line;
    Strings want;
  } cases[] = {
      {"\tjnb ti,", {"near"}},                  // rel: FAR is 198 bytes on
      {"\tsjmp ", {"near"}},
      {"\tajmp ", {"near", "far"}},             // addr11: the page of 0000h
      {"\tljmp ", {"near", "far", "faraway"}},  // addr16: anywhere
      {"\tmov a,#", {"#near", "#far", "#cr"}},  // #data: a byte
      {"\tmov a,#f", {"#far"}},
      {"\tmov dptr,#f", {"#far", "#faraway"}},  // #data16: any value
      {"\tmov a,c", {"cr"}},                    // direct: PORT is over 0FFh
  };
  for (const Case& c : cases) {
    Document doc(program);
    ASSERT_TRUE(doc.analysis().clean());
    doc.edit({{2, 0}, {2, 4}}, c.line);
    Strings got;
    for (const CompletionItem& i : complete_at(doc, {2, static_cast<uint32_t>(std::string(c.line).size())}))
      if (i.kind == CompletionKind::kLabel || i.kind == CompletionKind::kData) got.push_back(i.label);
    EXPECT_EQ(got, c.want) << c.line;
  }
}

struct Help {
  std::string active;  // the active signature's label
  uint32_t parameter;
};

// The line's cursor is at its '|', or at its end.
Help help_at(std::string line) {
  const std::size_t bar = line.find('|');
  const std::size_t cursor = bar == std::string::npos ? line.size() : bar;
  if (bar != std::string::npos) line.erase(bar, 1);
  Document doc(line + "\n");
  std::optional<SignatureHelp> h = signature_help_at(doc, {0, static_cast<uint32_t>(cursor)});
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
      {"\tmov a, #", "MOV A,#data", 1},  // the operand being typed chooses too
      {"\tmov a, r3", "MOV A,Rn", 1},
      {"\tmov p|1.0", "MOV bit,C", 0},    // the whole operand at the cursor counts
      {"\tmov p1.0|", "MOV bit,C", 0},
      {"\tmov p1.0|,c", "MOV bit,C", 0},
      {"\tmov |p1.0 ; x", "MOV bit,C", 0},
      {"\tmov |", "MOV A,Rn", 0},
      {"\tmov r2,", "MOV Rn,A", 1},
      {"\tmov @r0 ", "MOV @Ri,A", 1},
      {"lab: MOV DPTR,", "MOV DPTR,#data16", 1},
      {"\tmov 30h,", "MOV direct,A", 1},
      {"\tmov p1.0,", "MOV bit,C", 1},
      {"\tmov p1,", "MOV direct,A", 1},
      {"\tmov c,", "MOV C,bit", 1},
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
