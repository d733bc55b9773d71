// What each message of kasm51 means, in plain words, and how to mend it:
// the one table the language server and the web page show beside an
// error. The messages are the run's own texts (base/diagnostics.h's
// error_message, the summary's undefined names, BAD ORG, the command
// error); the operand forms come from the instruction table (isa/).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kasm51::lang {

struct Explanation {
  std::string_view message;  // the error text exactly as kasm51 prints it ("bad operand")
  std::string_view plain;    // what it means, in plain words, naming this dialect's traps
  std::string_view mend;     // how to mend it (may be empty)
};

// Every message kasm51 can print about a source or its command line, and
// the warning the editor floor adds for a program without END.
std::span<const Explanation> explanations();

// The explanation of a message, or null when there is none. The message
// may carry what the run prints around it: the line prefix ("  12:  bad
// operand") or the name behind "undefined identification : ".
const Explanation* find_explanation(std::string_view message);

// The statements that kasm51 reads as a bad operation where assemblers of
// other dialects read none, each with words of its own.
enum class Shape : uint8_t {
  kOther,
  kEmptyLine,         // nothing but blanks
  kIndentedComment,   // blanks, then a comment
  kLoneLabel,         // a label alone on its line
};

// The shape of a line (a piece as read, without its line end) whose
// statement (the bytes before its comment) is `statement`.
Shape shape_of(std::string_view line, std::string_view statement);

// The explanation as text for a person: plain words, how to mend it, and,
// when the statement's mnemonic is known (lower case, may be empty) and
// the message is about its operands, its valid operand forms from the
// instruction table ("MOV A,Rn", ...). A bad operation of a shape of its
// own (shape_of the line and its statement, when given) is told in the
// words of that shape. Empty for a message with no entry.
std::string explain(std::string_view message, std::string_view mnemonic, std::string_view line = {},
                    std::string_view statement = {});

}  // namespace kasm51::lang
