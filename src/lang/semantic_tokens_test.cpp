/*
 * Runs semantic_tokens over one small program that mixes names, registers, built-in names and
 * numbers, and compares every token's place and kind, written as text, with a full list. A word
 * wrongly classed, missed or added therefore fails the test. A second call checks that the
 * requested lines limit the result.
 */
#include "lang/semantic_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kasm51::lang {
namespace {

TEST(SemanticTokens, EachWordAsTheAssemblyKnowsIt) {
  Document doc(
      "count data 30h\n"
      "led equ p1.0\n"
      "loopcount1: mov a,@r0 ; not a token\n"
      "\tdb 'x', count\n"
      "\tsetb led\n"
      "\tdjnz count,loopcount1\n"
      "\tclr p1.1\n"
      "\tmov dptr,#psw\n"
      "\tend\n");
  std::vector<std::string> got;
  for (const SemanticToken& t : semantic_tokens(doc, {{0, 0}, {8, 0}})) {
    Range r = doc.range_of(t.span);
    // The kind's value indexes the names, so both must keep the same order.
    got.push_back(std::to_string(r.start.line) + ":" + std::to_string(r.start.character) + "-" +
                  std::to_string(r.end.character) + " " + kTokenKindNames[static_cast<int>(t.kind)]);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "0:0-5 variable", "0:6-10 keyword", "0:11-14 number",                 // count data 30h
                     "1:0-3 macro", "1:4-7 keyword", "1:8-12 bit",                         // led equ p1.0
                     "2:0-10 function", "2:12-15 keyword", "2:16-17 register", "2:18-21 register",
                     "3:1-3 keyword", "3:9-14 variable",                                   // not the quoted x
                     "4:1-5 keyword", "4:6-9 macro",
                     "5:1-5 keyword", "5:6-11 variable", "5:12-22 undefined",              // LOOPCOUNT1 is not LOOPCOUN
                     "6:1-4 keyword", "6:5-9 bit",
                     "7:1-4 keyword", "7:5-9 register", "7:11-14 sfr",
                     "8:1-4 keyword"}));
  // Only the lines asked for.
  EXPECT_EQ(semantic_tokens(doc, {{4, 0}, {4, 9}}).size(), 2u);
}

}  // namespace
}  // namespace kasm51::lang
