// semantic_tokens: each word of the statements, classed by the assembly's
// names and the library's tables.
#include "lang/semantic_tokens.h"

#include <algorithm>

#include "isa/instructions.h"
#include "lang/builtins.h"
#include "lang/code_actions.h"
#include "lang/library_format.h"
#include "lang/words.h"
#include "operands/symbols.h"

namespace kasm51::lang {

namespace {

// The equ flag is tested before the kind, so a name with it set is an EQU name whatever its kind
// says.
TokenKind kind_of(const Name& n) {
  if (n.equ) return TokenKind::kEqu;
  switch (n.kind) {
    case NameKind::kLabel: return TokenKind::kLabel;
    case NameKind::kData: return TokenKind::kData;
    case NameKind::kEqu: return TokenKind::kEqu;
    case NameKind::kUndefined: break;
  }
  return TokenKind::kUndefined;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Walks the statements that touch the lines and gives each word the first class that fits: a name
// of the document, mnemonic or directive, register, built-in name, number. The order matters, as a
// name of the document thus wins over the tables. A word that fits nothing yields no token.
std::vector<SemanticToken> semantic_tokens(Document& doc, Range range) {
  std::vector<SemanticToken> out;
  const Analysis& a = doc.analysis();
  // The characters of the range are ignored: whole lines count, up to the start of the line after
  // the last.
  const std::size_t from = doc.offset_of({range.start.line, 0});
  const std::size_t to = doc.offset_of({range.end.line + 1, 0});
  // The first statement that ends behind from; the binary search needs the statements sorted by
  // their ends.
  auto first = std::upper_bound(a.statements.begin(), a.statements.end(), from,
                                [](std::size_t off, const Span& s) { return off < s.end; });
  LibraryFormat format;
  for (auto it = first; it != a.statements.end() && it->begin < to; ++it) {
    const Span statement = *it;
    const auto piece = static_cast<uint32_t>(it - a.statements.begin());
    const Span mnemonic = statement_mnemonic(a, piece);
    std::size_t at = statement.begin;
    while (at < statement.end) {
      if (!is_name_char(a.text[at])) {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < statement.end && is_name_char(a.text[end])) ++end;
      Span word{static_cast<uint32_t>(at), static_cast<uint32_t>(end)};
      const char before = at > statement.begin ? a.text[at - 1] : ' ';
      const char after = end < statement.end ? a.text[end] : ' ';
      at = end;
      if (before == '\'' && after == '\'') continue;  // a quoted character
      const std::string w = lower(std::string_view(a.text).substr(word.begin, word.end - word.begin));
      std::optional<TokenKind> kind;
      const Site* site = nullptr;
      // A site that covers only part of the word does not count; the word then goes on to the
      // tables.
      if (const Name* n = doc.name_at(word.begin, &site); n && site->span.begin <= word.begin && word.end <= site->span.end) {
        kind = kind_of(*n);
        word = site->span;  // a label as written, past its 8 characters
        at = std::max<std::size_t>(at, word.end);
      } else if (word.begin == mnemonic.begin || w == "equ" || w == "data") {
        // Other than equ and data, a mnemonic's spelling is looked up only where the statement's
        // mnemonic stands, not among its operands.
        if (isa::find_instruction(w)) kind = TokenKind::kMnemonic;
      }
      if (!kind) {
        if (w == "a" || !operand_keyword(before == '@' ? "@" + w : w).empty()) {
          kind = TokenKind::kRegister;  // A, Rn, @Ri, DPTR, C, AB
          // The word was split off behind the @, so it is widened by one: @r0 is a single token of
          // three characters.
          if (before == '@') --word.begin;
        } else if (find_predefined(w)) {
          const BuiltinInfo* info = builtin_info(w);
          kind = info && info->bit ? TokenKind::kBit : TokenKind::kSfr;
          // A register's bit, p1.0, is a bit as a whole.
          if (!(info && info->bit) && after == '.' && end + 1 < statement.end && is_digit(a.text[end + 1]) &&
              (end + 2 >= statement.end || !is_name_char(a.text[end + 2]))) {
            // With p1.1 at column 5, end is 7, the digit stands at 8 and the token ends at 9.
            // Moving at there too keeps the digit from being read again as a number.
            kind = TokenKind::kBit;
            word.end = static_cast<uint32_t>(end + 2);
            at = word.end;
          }
        } else if (is_digit(w[0]) && format.number(w)) {
          kind = TokenKind::kNumber;
        }
      }
      if (kind) out.push_back({word, *kind});
    }
  }
  return out;
}

}  // namespace kasm51::lang
