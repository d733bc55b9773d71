// The language as an editor highlights and edits it: the words of each
// kind, from the instruction table (isa/) and the built-in names
// (operands/symbols.h), and the rules by which the assembler reads
// numbers, names, labels, comments and blanks. The web page's highlighter
// and keys take all of it from language_text, through the module's
// kasm51_language. Constant data; no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kasm51::lang {

// The words, lower case, each list sorted.
struct LanguageWords {
  std::vector<std::string> mnemonics;   // acall ... xrl
  std::vector<std::string> directives;  // data db ds dw end equ org
  std::vector<std::string> keywords;    // the operands an instruction names: a, ab, c, dptr, r0 .. r7
  std::vector<std::string> indirect;    // @a+dptr, @a+pc, @dptr, @r0, @r1
  std::vector<std::string> names;       // the built-in register and bit names
};

LanguageWords language_words();

// The rules, as regular expressions in the ECMAScript syntax (std::regex's
// default, and JavaScript's), read without regard to case, each matching
// one whole token or character.
//
// A number: decimal digits, hexadecimal digits behind a decimal digit with
// the suffix h, or binary digits with the suffix b.
inline constexpr std::string_view kNumberRule = "[0-9][0-9a-f]*h|[01]+b|[0-9]+";
// A name (a label, a DATA or EQU name): a letter, then letters, digits and
// '_'; a label is a name right before kLabelEnd.
inline constexpr std::string_view kNameRule = "[a-z][a-z0-9_]*";
// A blank: what separates fields besides the comma. A line of nothing but
// blanks is an empty statement (error 4), as the empty line is; the page's
// Enter leaves no blanks behind.
inline constexpr std::string_view kBlankRule = "[ \\t]";
// A quoted character, a DB item whose value is the character's code
// ("db 'a'"; the normaliser has made a letter lower case): an apostrophe,
// one character that neither separates fields, nor starts a comment, nor
// ends a label, and an apostrophe (the rest of the field is not read).
inline constexpr std::string_view kCharacterRule = "'[^ \\t,;:]'";
// The location counter in a relative jump's operand ("sjmp $", "djnz r7,$-2").
inline constexpr char kHere = '$';
// The separator of fields and operands; the prefix of immediate data; the
// signs of a relative offset written as a number ("sjmp -5").
inline constexpr char kSeparator = ',';
inline constexpr char kImmediate = '#';
inline constexpr std::string_view kSigns = "+-";
inline constexpr char kCommentStart = ';';
inline constexpr char kLabelEnd = ':';
// Of a label, this many characters count.
inline constexpr int kLabelLength = 8;

// The words and the rules as text: one "key TAB value" line each, the
// words of a list apart by one blank. Keys: mnemonics, directives,
// keywords, indirect, names, number, name, blank, character, here,
// separator, immediate, sign, comment, label, labelLength.
std::string language_text();

}  // namespace kasm51::lang
