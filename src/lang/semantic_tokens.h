// What each word of a document is, as only the assembly can tell: a
// mnemonic or directive, a register (A, Rn, DPTR, C, ...), a built-in
// register (an SFR) or bit, a label, a DATA name, an EQU name, a number,
// or a name used but never defined. Comments and quoted characters are
// no tokens.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "lang/document.h"

namespace kasm51::lang {

enum class TokenKind : uint8_t { kMnemonic, kRegister, kSfr, kBit, kLabel, kData, kEqu, kNumber, kUndefined };

// The names of the kinds, in their order.
inline constexpr const char* kTokenKindNames[] = {"keyword", "register", "sfr",    "bit",      "function",
                                                  "variable", "macro",   "number", "undefined"};

// How a client's legend tells the kinds: by the protocol's standard token
// types, which stock themes colour, and modifiers; the kinds no standard
// type names (register, sfr, bit, undefined) are modifiers of their own
// as well, for a theme that tells them apart.
inline constexpr const char* kTokenTypes[] = {"keyword", "variable", "enumMember", "function", "macro", "number"};
inline constexpr const char* kTokenModifiers[] = {"readonly", "defaultLibrary", "register", "sfr", "bit", "undefined"};
namespace modifier {
inline constexpr uint32_t kReadonly = 1, kDefaultLibrary = 2, kRegister = 4, kSfr = 8, kBit = 16, kUndefined = 32;
}
struct TokenStyle {
  uint32_t type;       // index into kTokenTypes
  uint32_t modifiers;  // bits of kTokenModifiers
};
// By TokenKind: a register a built-in variable; an SFR a built-in
// variable that reads as a constant address; a bit a built-in enum member;
// a label a function; a DATA name a variable; an EQU name a macro; an
// undefined name a variable marked undefined.
inline constexpr TokenStyle kTokenStyles[] = {
    {0, 0},
    {1, modifier::kDefaultLibrary | modifier::kRegister},
    {1, modifier::kReadonly | modifier::kDefaultLibrary | modifier::kSfr},
    {2, modifier::kDefaultLibrary | modifier::kBit},
    {3, 0},
    {1, 0},
    {4, 0},
    {5, 0},
    {1, modifier::kUndefined},
};
static_assert(std::size(kTokenStyles) == std::size(kTokenKindNames));

struct SemanticToken {
  Span span;  // within one line
  TokenKind kind;
};

// The tokens of the lines of `range`, in text order.
std::vector<SemanticToken> semantic_tokens(Document& doc, Range range);

}  // namespace kasm51::lang
