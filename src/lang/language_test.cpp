// GCC 12 warns of an uninitialised std::function inside std::regex's
// automaton when it inlines it under the sanitizers; the warning is the
// compiler's, not this file's.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "lang/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>

#include "harness.h"
#include "isa/instructions.h"
#include "lang/words.h"
#include "operands/number.h"
#include "operands/symbols.h"
#include "scan/classify.h"

namespace kasm51::lang {
namespace {

bool has(const std::vector<std::string>& words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

std::regex rule(std::string_view r) { return std::regex(std::string(r), std::regex::ECMAScript | std::regex::icase); }

// Every text of up to `length` characters over `alphabet`.
std::vector<std::string> texts(std::string_view alphabet, std::size_t length) {
  std::vector<std::string> out{""};
  for (std::size_t from = 0; out.back().size() < length;) {
    const std::size_t to = out.size();
    for (std::size_t i = from; i < to; ++i)
      for (char c : alphabet) out.push_back(out[i] + c);
    from = to;
  }
  return out;
}

// The page reads the text line by line, "key TAB value": the words and
// rules come back out of it as they went in.
TEST(Language, TextHoldsEveryListAndRule) {
  std::map<std::string, std::string> got;
  std::istringstream in(language_text());
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_TRUE(got.emplace(line.substr(0, tab), line.substr(tab + 1)).second) << line;
  }
  const LanguageWords w = language_words();
  auto joined = [](const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& s : words) out += (out.empty() ? "" : " ") + s;
    return out;
  };
  const std::map<std::string, std::string> want = {
      {"mnemonics", joined(w.mnemonics)}, {"directives", joined(w.directives)}, {"keywords", joined(w.keywords)},
      {"indirect", joined(w.indirect)},   {"names", joined(w.names)},           {"number", std::string(kNumberRule)},
      {"name", std::string(kNameRule)},   {"blank", std::string(kBlankRule)},   {"separator", ","},
      {"character", std::string(kCharacterRule)}, {"here", "$"},
      {"immediate", "#"},                 {"sign", "+-"},                       {"comment", ";"},
      {"label", ":"},                     {"labelLength", "8"}};
  EXPECT_EQ(got, want);
}

// The words are the instruction table's and the built-in names: every
// mnemonic and directive, every operand keyword the classifier knows, the
// working registers, and each built-in name once.
TEST(Language, WordsComeFromTheTables) {
  const LanguageWords w = language_words();
  std::size_t mnemonics = 0, directives = 0;
  for (const isa::Instruction& ins : isa::instructions()) {
    EXPECT_TRUE(has(ins.directive ? w.directives : w.mnemonics, ins.mnemonic)) << ins.mnemonic;
    ++(ins.directive ? directives : mnemonics);
  }
  EXPECT_EQ(w.mnemonics.size(), mnemonics);
  EXPECT_EQ(w.directives.size(), directives);
  EXPECT_TRUE(has(w.mnemonics, "djnz") && has(w.directives, "equ") && !has(w.mnemonics, "call"));

  for (const Keyword& k : kKeywords) {
    if (k.class_char < cls::kAtADptr || k.class_char > cls::kC) continue;  // a mnemonic prefix or directive
    EXPECT_TRUE(has(k.text.starts_with('@') ? w.indirect : w.keywords, k.text)) << k.text;
  }
  for (const std::string& word : w.keywords) EXPECT_FALSE(word.starts_with('@')) << word;
  for (const std::string& word : w.indirect) EXPECT_NE(token_class(word), cls::kOther) << word;
  for (const char* r : {"r0", "r7", "ab", "@r0", "@r1"})
    EXPECT_TRUE(has(w.keywords, r) || has(w.indirect, r)) << r;
  EXPECT_FALSE(has(w.indirect, "@r2"));

  ASSERT_EQ(w.names.size(), std::size(kPredefinedSymbols));  // none twice
  for (const std::string& name : w.names) EXPECT_NE(find_predefined(name), nullptr) << name;
}

// The number rule is the reader's: a token that starts with a digit
// matches it exactly when parse_literal reads it without error 5.
TEST(Language, NumberRuleIsTheReadersOwn) {
  const std::regex number = rule(kNumberRule);
  int numbers = 0;
  for (const std::string& t : texts("0129abfhxo", 4)) {
    if (t.empty() || !kasm51::is_digit(t[0])) continue;
    testing::TestState s;
    parse_literal(s.s, t, -1);
    const bool read = s.take_console().find("bad operand") == std::string::npos;
    EXPECT_EQ(std::regex_match(t, number), read) << t;
    numbers += read;
  }
  EXPECT_GT(numbers, 100);
  EXPECT_TRUE(std::regex_match("0FFH", number));  // the normaliser makes the line lower case first
}

// The name rule is the label's: a label written before ':' is refused
// (invalid identification) exactly when it does not match.
TEST(Language, NameRuleIsTheLabelsOwn) {
  const std::regex name = rule(kNameRule);
  for (const std::string& t : texts("aZ1_?.", 3)) {
    if (t.empty()) continue;
    const testing::LineResult r = testing::assemble_one(t + std::string(1, kLabelEnd) + " nop");
    const bool refused = std::find(r.errors.begin(), r.errors.end(), "invalid identification") != r.errors.end();
    EXPECT_EQ(std::regex_match(t, name), !refused) << t;
    EXPECT_EQ(is_valid_name(t), !refused) << t;
  }
}

// The character rule is DB's: an item of an apostrophe, a character and
// an apostrophe is read as that character's code (a letter's lower case)
// exactly when it matches; '$' is the jump's own address.
TEST(Language, CharacterAndHereRulesAreTheAssemblersOwn) {
  const std::regex character = rule(kCharacterRule);
  int read = 0;
  for (int c = 1; c < 256; ++c) {
    if (c == '\n' || c == '\r' || c == 0x1A) continue;  // these end a line or the text
    const std::string item{'\'', static_cast<char>(c), '\''};
    std::string line = "db ";
    line += item;
    const testing::LineResult r = testing::assemble_one(line);
    const bool as_code = r.errors.empty() && r.length_code == -2 &&
                         r.code_word == static_cast<uint8_t>(std::tolower(c));
    EXPECT_EQ(std::regex_match(item, character), as_code) << c;
    read += as_code;
  }
  EXPECT_GT(read, 240);
  EXPECT_EQ(testing::assemble_one(std::string("sjmp ") + kHere).code_word, 0x80FE);
  EXPECT_TRUE(testing::assemble_one(std::string("djnz r7,") + kHere + "-2").errors.empty());
}

// The blank rule: the characters that separate fields as the separator
// does; any other between a mnemonic and its operand breaks the statement.
// A comment starts at kCommentStart; '#' marks immediate data, a sign a
// relative offset.
TEST(Language, BlankAndCommentRulesAreTheAssemblersOwn) {
  const std::regex blank = rule(kBlankRule);
  for (int c = 1; c < 128; ++c) {
    if (c == ',' || c == '\n' || c == kCommentStart) continue;
    const std::string ch(1, static_cast<char>(c));
    const testing::LineResult r = testing::assemble_one("mov" + ch + "a,#1");
    EXPECT_EQ(std::regex_match(ch, blank), r.errors.empty() && r.length_code == 2) << c;
    EXPECT_EQ(std::regex_match(ch, blank), is_blank(static_cast<char>(c))) << c;
  }
  EXPECT_TRUE(testing::assemble_one(std::string("nop") + kCommentStart + "mov x,,").errors.empty());
  EXPECT_EQ(token_class(std::string(1, kImmediate) + "1"), cls::kImmediate);
  EXPECT_EQ(testing::assemble_one(std::string("mov") + kSeparator + "a" + kSeparator + "r1").code_word, 0xE9);
  for (char sign : kSigns) EXPECT_TRUE(testing::assemble_one(std::string("sjmp ") + sign + "5").errors.empty()) << sign;

  // A line of blanks is an empty statement, as the empty line is.
  for (const char* line : {"", " ", "\t \t"}) {
    const testing::RunResult r =
        testing::run_in_memory(std::string("\tnop\n") + line + "\n\tend\n", {"t.asm", "t.lst"}, "n\n");
    EXPECT_EQ(r.file("t.err"), "   2:  bad operation\n") << '"' << line << '"';
  }
}

}  // namespace
}  // namespace kasm51::lang
