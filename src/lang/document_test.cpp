#include "lang/document.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "lang/charsets.h"
#include "lang/diagnostics.h"

namespace kasm51::lang {
namespace {

TEST(Document, EditsReplaceRangesCountedAsTheEditorCounts) {
  Document doc("\xC3\xA9x: nop\n\tend\n");  // e-acute: one UTF-16 unit
  doc.edit({{0, 1}, {0, 2}}, "y");
  EXPECT_EQ(doc.text(), "\xC3\xA9y: nop\n\tend\n");
  doc.edit({{0, 4}, {1, 1}}, "sjmp $\n\t");  // across a line end
  EXPECT_EQ(doc.text(), "\xC3\xA9y: sjmp $\n\tend\n");
  doc.edit({{5, 0}, {9, 9}}, "; tail\n");  // beyond the end: at the end
  EXPECT_EQ(doc.text(), "\xC3\xA9y: sjmp $\n\tend\n; tail\n");
  doc.edit({{0, 9}, {0, 4}}, "");  // an end before the start: nothing removed
  EXPECT_EQ(doc.text(), "\xC3\xA9y: sjmp $\n\tend\n; tail\n");
  Document bytes("\xC3\xA9x\n", Encoding::kUtf8);
  bytes.edit({{0, 2}, {0, 3}}, "z");
  EXPECT_EQ(bytes.text(), "\xC3\xA9z\n");
}

TEST(Document, CharactersTheFileCannotHoldAreErrorsKeptInStepWithTheEdits) {
  // In Latin-1: the euro sign and the Greek alpha have no byte.
  auto open = [](std::string_view utf8) {
    std::vector<Unencodable> lost;
    std::string bytes = to_charset(utf8, Charset::kLatin1, &lost);
    return Document(std::move(bytes), Encoding::kUtf16, Charset::kLatin1, std::move(lost));
  };
  auto errors = [](Document& doc) {
    std::vector<std::string> out;
    for (const Diagnostic& d : diagnostics(doc))
      if (d.severity == Severity::kError)
        out.push_back(std::to_string(d.range.start.line) + ":" + std::to_string(d.range.start.character) + " " + d.message);
    return out;
  };
  Document doc = open("\tdb '\xE2\x82\xAC' ; caf\xC3\xA9\n\tend\n");
  EXPECT_EQ(doc.text(), "\tdb '?' ; caf\xE9\n\tend\n");
  EXPECT_EQ(errors(doc), (std::vector<std::string>{
                             "0:5 the character U+20AC cannot be written in the file's encoding (latin1): kasm51 "
                             "would read '?' here"}));
  // An edit before it moves it; one that holds another adds it; one over
  // it removes it.
  std::vector<Unencodable> lost;
  const std::string alpha = to_charset("\xCE\xB1", Charset::kLatin1, &lost);
  const Change add{Range{{1, 0}, {1, 0}}, alpha, lost};
  doc.edit({{0, 0}, {0, 1}}, "  ");
  doc.apply({&add, 1});
  EXPECT_EQ(doc.unencodable(), (std::vector<Unencodable>{{6, 0x20AC}, {16, 0x3B1}}));
  doc.edit({{0, 5}, {0, 8}}, "'x'");
  EXPECT_EQ(doc.unencodable(), (std::vector<Unencodable>{{16, 0x3B1}}));
  EXPECT_EQ(from_charset(doc.text(), Charset::kLatin1, doc.unencodable()), "  db 'x' ; caf\xC3\xA9\n\xCE\xB1\tend\n");
  doc.set_text("\tend\n");
  EXPECT_TRUE(doc.unencodable().empty());
}

TEST(Document, AssemblesWhenAskedAndKeepsTheLastCleanAssembly) {
  Document doc("nop\nend\n");
  EXPECT_FALSE(doc.assembled());
  EXPECT_TRUE(doc.analysis().clean());
  EXPECT_TRUE(doc.assembled());
  const Analysis* clean = doc.last_clean();
  ASSERT_NE(clean, nullptr);
  doc.edit({{0, 0}, {0, 3}}, "nopx");
  EXPECT_FALSE(doc.assembled());
  EXPECT_FALSE(doc.analysis().clean());
  EXPECT_EQ(doc.last_clean(), clean);  // still the clean one
  EXPECT_EQ(doc.last_clean()->text, "nop\nend\n");
}

TEST(Document, ACopyOrAMoveIndexesItsOwnText) {
  // Short texts live inside the string object itself, so a move that kept
  // the old index would read freed storage.
  Document a("x: sjmp y\nend\n");
  Document b = std::move(a);
  Document c(b);
  b.set_text("nop\nend\n");
  struct Case {
    Document* doc;
    std::size_t second_line;
    std::size_t errors;
  } cases[] = {{&b, 4, 0}, {&c, 10, 1}};
  for (const Case& k : cases) {
    Document moved = std::move(*k.doc);
    EXPECT_EQ(moved.offset_of({1, 1}), k.second_line + 1) << moved.text();
    EXPECT_EQ(diagnostics(moved).size(), k.errors) << moved.text();
  }
  Document e;
  e = Document("   nopx\n");
  ASSERT_EQ(diagnostics(e).size(), 2u);  // bad operation, no END
  EXPECT_EQ(diagnostics(e)[0].range, (Range{{0, 0}, {0, 7}}));
}

TEST(Document, ThePieceThatHoldsAnOffset) {
  std::string line(130, ';');
  Document doc(line + "\nnop\n\x1a" "rest\n");
  EXPECT_EQ(doc.piece_at(0), 0);
  EXPECT_EQ(doc.piece_at(118), 0);
  EXPECT_EQ(doc.piece_at(119), 1);  // the rest of the long line
  EXPECT_EQ(doc.piece_at(130), 1);  // its line feed
  EXPECT_EQ(doc.piece_at(131), 2);
  EXPECT_EQ(doc.piece_at(135), 2);  // the Ctrl-Z ends the text
  EXPECT_EQ(doc.piece_at(137), -1);
}

}  // namespace
}  // namespace kasm51::lang
