// What each word of a document is, as only the assembly can tell: a
// mnemonic or directive, a register (A, Rn, DPTR, C, ...), a built-in
// register (an SFR) or bit, a label, a DATA name, an EQU name, a number,
// or a name used but never defined. Comments and quoted characters are
// no tokens.
#pragma once

#include <cstdint>
#include <vector>

#include "lang/document.h"

namespace kasm51::lang {

enum class TokenKind : uint8_t { kMnemonic, kRegister, kSfr, kBit, kLabel, kData, kEqu, kNumber, kUndefined };

// The names of the kinds, in their order, as a client's legend lists them.
inline constexpr const char* kTokenKindNames[] = {"keyword", "register", "sfr",    "bit",      "function",
                                                  "variable", "macro",   "number", "undefined"};

struct SemanticToken {
  Span span;  // within one line
  TokenKind kind;
};

// The tokens of the lines of `range`, in text order.
std::vector<SemanticToken> semantic_tokens(Document& doc, Range range);

}  // namespace kasm51::lang
