#include "lang/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kasm51::lang {
namespace {

constexpr const char* kProgram =
    "count data 30h\n"           // 0
    "target equ loop\n"          // 1
    "LOOP:  djnz count,loop\n"   // 2
    "\tsjmp target\n"            // 3
    "looplonger: nop\n"          // 4
    "\tljmp looplong\n"          // 5
    "\tend\n";                   // 6

std::string at(const Range& r) {
  return std::to_string(r.start.line) + ":" + std::to_string(r.start.character) + "-" +
         std::to_string(r.end.character);
}

std::vector<std::string> all(const std::vector<Range>& ranges) {
  std::vector<std::string> out;
  for (const Range& r : ranges) out.push_back(at(r));
  return out;
}

using Strings = std::vector<std::string>;

TEST(Navigation, DefinitionAndReferencesOfLabelsDataAndEquNames) {
  Document doc(kProgram);
  EXPECT_EQ(at(*definition_at(doc, {2, 20})), "2:0-4");   // loop -> LOOP:
  EXPECT_EQ(at(*definition_at(doc, {2, 13})), "0:0-5");   // count
  EXPECT_EQ(at(*definition_at(doc, {3, 7})), "1:0-6");    // target, an EQU name
  // A label counts 8 characters: the whole label as written is its place.
  EXPECT_EQ(at(*definition_at(doc, {5, 8})), "4:0-10");
  EXPECT_FALSE(definition_at(doc, {2, 8}).has_value());   // djnz
  // The label's uses include the one inside the EQU's text.
  EXPECT_EQ(all(references_at(doc, {2, 1}, true)), (Strings{"1:11-15", "2:0-4", "2:18-22"}));
  EXPECT_EQ(all(references_at(doc, {2, 1}, false)), (Strings{"1:11-15", "2:18-22"}));
  EXPECT_EQ(all(references_at(doc, {1, 2}, true)), (Strings{"1:0-6", "3:6-12"}));
}

// Each name is placed where the run met it, not where its letters first
// appear on the line.
TEST(Navigation, NamesStandWhereTheRunMetThem) {
  // A label of more than 8 characters defines its first 8: the use is
  // another, undefined name.
  Document cut("loopcount1: djnz r7,loopcount1\n end\n");
  EXPECT_EQ(all(references_at(cut, {0, 3}, true)), (Strings{"0:0-10"}));
  EXPECT_EQ(all(references_at(cut, {0, 25}, true)), (Strings{"0:20-30"}));
  EXPECT_FALSE(definition_at(cut, {0, 25}).has_value());
  // A quoted character is not the name; blanks before the colon and in
  // front of the line are not counted.
  Document quoted("x data 5\n\tdb 'x', x\n  lbl  : sjmp lbl\n end\n");
  EXPECT_EQ(all(references_at(quoted, {0, 0}, true)), (Strings{"0:0-1", "1:9-10"}));
  EXPECT_EQ(at(*definition_at(quoted, {2, 14})), "2:2-5");
  EXPECT_EQ(all(references_at(quoted, {2, 3}, false)), (Strings{"2:14-17"}));
  // A name that EQU replaces, in any case, and the names of its text.
  Document equ("LED equ p1.0\nwait equ loop\nloop: setb led\n\tsjmp WAIT\n\tend\n");
  EXPECT_EQ(all(references_at(equ, {0, 1}, true)), (Strings{"0:0-3", "2:11-14"}));
  EXPECT_EQ(all(references_at(equ, {2, 1}, true)), (Strings{"1:9-13", "2:0-4"}));
}

TEST(Navigation, HighlightsTellDefinitionsFromUses) {
  Document doc(kProgram);
  Strings got;
  for (const Highlight& h : highlights_at(doc, {2, 19})) got.push_back(at(h.range) + (h.definition ? " def" : " use"));
  EXPECT_EQ(got, (Strings{"1:11-15 use", "2:0-4 def", "2:18-22 use"}));
}

TEST(Navigation, DocumentSymbolsAreEveryDefinitionWithItsLine) {
  Document invalid("1abc: nop\nok_1: nop\n\tend\n");
  ASSERT_EQ(document_symbols(invalid).size(), 1u);  // not the label that is no name
  EXPECT_EQ(document_symbols(invalid)[0].name, "ok_1");
  Document doc(kProgram);
  Strings got;
  for (const DocumentSymbol& s : document_symbols(doc))
    got.push_back(s.name + " " + s.detail + " " + at(s.range) + " " + at(s.selection));
  EXPECT_EQ(got, (Strings{"count DATA 30h 0:0-14 0:0-5", "target EQU loop 1:0-15 1:0-6",
                          "LOOP label 0000h 2:0-22 2:0-4", "looplonger label 0005h 4:0-15 4:0-10"}));
}

TEST(Navigation, RenameChangesEveryPlace) {
  Document doc(kProgram);
  std::optional<RenameTarget> target = prepare_rename(doc, {2, 19});
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->placeholder, "loop");
  RenameResult r = rename_at(doc, {2, 19}, "again");
  ASSERT_EQ(r.refusal, "");
  Strings edits;
  for (const TextEdit& e : r.edits) edits.push_back(at(e.range) + " " + e.text);
  EXPECT_EQ(edits, (Strings{"1:11-15 again", "2:0-4 again", "2:18-22 again"}));
  EXPECT_EQ(rename_at(doc, {1, 0}, "dest").edits.size(), 2u);
  EXPECT_FALSE(prepare_rename(doc, {2, 8}).has_value());
}

TEST(Navigation, RenameIsRefusedWhereItWouldNotBeSound) {
  Document doc(kProgram);
  struct Case {
    Position at;
    const char* name;
    const char* refusal;
  } cases[] = {
      {{2, 1}, "count", "'count' is already a name in this document."},
      {{2, 1}, "target", "'target' is already a name in this document."},
      {{2, 1}, "acc", "'acc' is a built-in name."},
      {{2, 1}, "9lives", "'9lives' is not a valid name: a name begins with a letter and holds only letters, digits and '_'."},
      {{2, 1}, "a b", "'a b' is not a valid name: a name begins with a letter and holds only letters, digits and '_'."},
      {{2, 1}, "r3", "'r3' is not a valid name: it is a keyword of the language."},
      {{2, 1}, "mov", "'mov' is not a valid name: it is a keyword of the language."},
      {{2, 1}, "equ", "'equ' is not a valid name: it is a keyword of the language."},
      {{2, 1}, "verylongname", "'verylongname' is too long for a label: only its first 8 characters count."},
      {{0, 1}, "z", ""},
      {{6, 2}, "z", "There is no label, DATA or EQU name here to rename."},
  };
  for (const Case& c : cases) EXPECT_EQ(rename_at(doc, c.at, c.name).refusal, c.refusal) << c.name;
  // A DATA name is stored whole.
  EXPECT_EQ(rename_at(doc, {0, 1}, "counterlonger").refusal, "");
  Document two("one: sjmp one\ntwo: sjmp two\nend\n");
  EXPECT_EQ(rename_at(two, {0, 0}, "TWO").refusal, "'TWO' is already a name in this document.");
  EXPECT_EQ(rename_at(two, {0, 0}, "One").refusal, "");  // the same name, spelt otherwise
}

TEST(Navigation, RenameThatWouldChangeTheBytesIsRefused) {
  // Lengthening the label makes the first line longer than one read, so
  // it would be assembled in two pieces.
  std::string line = "ab: sjmp ab ;";
  line.resize(118, 'x');
  Document doc(line + "\nend\n");
  ASSERT_TRUE(doc.analysis().clean());
  EXPECT_EQ(rename_at(doc, {0, 0}, "abcd").refusal,
            "Renaming 'ab' to 'abcd' would change what the document assembles to, so it is not done.");
  EXPECT_EQ(rename_at(doc, {0, 0}, "cd").refusal, "");
}

}  // namespace
}  // namespace kasm51::lang
