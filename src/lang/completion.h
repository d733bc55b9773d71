// Help while typing: the words that may complete the one at the cursor,
// as its field asks (mnemonics and directives in the mnemonic field; in
// an operand, what the mnemonic's forms take there: registers, A, C,
// DPTR, built-in registers and bits, the document's labels, DATA and EQU
// names; nothing in a comment), and the operand forms of the mnemonic
// being typed, the form the operands typed fit chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lang/document.h"

namespace kasm51::lang {

enum class CompletionKind : uint8_t { kMnemonic, kDirective, kBuiltin, kLabel, kData, kEqu, kKeyword };

struct CompletionItem {
  std::string label;
  CompletionKind kind;
  std::string detail;  // a line on what it is
  Span replaces;       // the word typed, which the item replaces
};

// The items that fit the field at the cursor and begin with the word in
// front of it ('#' and '@' included; all of them when there is none),
// written in upper case when that word is; at most kMaxCompletions of
// them, *incomplete set when there were more (typing on narrows them).
inline constexpr std::size_t kMaxCompletions = 200;
std::vector<CompletionItem> complete_at(Document& doc, Position position, bool* incomplete = nullptr);

struct Signature {
  std::string label;  // "MOV A,#data"
  // Each operand as [begin, end) of the label's characters.
  std::vector<std::pair<uint32_t, uint32_t>> parameters;
  std::string documentation;
};

struct SignatureHelp {
  std::vector<Signature> signatures;
  uint32_t active_signature = 0;
  uint32_t active_parameter = 0;
};

// The forms of the statement's mnemonic when the cursor stands in its
// operands; the active signature is the first form that the operands
// typed so far fit.
std::optional<SignatureHelp> signature_help_at(Document& doc, Position position);

}  // namespace kasm51::lang
