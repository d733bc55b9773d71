// What each message of kasm51 means, in plain words, and how to mend it:
// the one table the language server and the web page show beside an
// error. The messages are the run's own texts (base/diagnostics.h's
// error_message, the summary's undefined names, BAD ORG, the command
// error); the operand forms come from the instruction table (isa/).
#pragma once

#include <cstdint>
#include <optional>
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

// The statements behind "bad operation" that surprise a newcomer most, in
// plain words: an empty line and a label alone on its line, which this
// dialect does not take.
enum class Trap : uint8_t { kNone, kBlankLine, kLabelAlone };

struct TrapExplanation {
  Trap trap;
  std::string_view plain;
  std::string_view mend;
};

std::span<const TrapExplanation> traps();

// The trap a statement is (its text without the comment, as read), or
// kNone.
Trap trap_of(std::string_view statement);

// The explanation as text for a person: plain words, how to mend it, and,
// when the statement's mnemonic is known (lower case, may be empty) and
// the message is about its operands, its valid operand forms from the
// instruction table ("MOV A,Rn", ...). A "bad operation" on a statement
// that is a trap (given: the statement's text) says that first. Empty for
// a message with no entry.
std::string explain(std::string_view message, std::string_view mnemonic,
                    std::optional<std::string_view> statement = std::nullopt);

}  // namespace kasm51::lang
