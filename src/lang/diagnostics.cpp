// diagnostics: the run's errors placed on the editor's lines.
#include "lang/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "base/diagnostics.h"
#include "isa/instructions.h"
#include "lang/charsets.h"
#include "lang/words.h"

namespace kasm51::lang {

namespace {

constexpr const char* kUndefined = "undefined identification : ";
constexpr const char* kBadOrg = "BAD ORG";
constexpr const char* kNoEnd = "no END statement";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where an error is marked: on the name the run met last on its piece
// when that is the name at fault (a name defined again, a target or value
// out of reach); on the operands of an error about them; on an unknown
// mnemonic standing alone; else the statement without its comment and
// the blanks around it; else (an empty statement) the piece.
Span fault_span(const Analysis& a, const ErrorFact& e) {
  if (e.piece >= a.pieces.size()) return {};
  const Span piece = a.pieces[e.piece];
  const bool named = (e.code == err::kDefinedRepeated && (e.use == NameUse::kLabel || e.use == NameUse::kData)) ||
                     (e.code == err::kJumpOutOfPage && e.use == NameUse::kSymbolRef);
  if (e.name >= 0 && named && e.place.column >= 0 &&
      piece.begin + static_cast<uint32_t>(e.place.column) + e.place.length <= piece.end) {
    const uint32_t begin = piece.begin + static_cast<uint32_t>(e.place.column);
    return {begin, begin + e.place.length};
  }
  const Span s = trim_blanks(a.text, a.statements[e.piece]);
  if (s.begin == s.end) return piece;
  // An operand not of the instruction's forms, an address not written as
  // one, DS with more than one count: the operands; a mnemonic kasm51
  // does not know: the mnemonic.
  const Span m = statement_mnemonic(a, e.piece);
  const Span operands = trim_blanks(a.text, {std::min(m.end, s.end), s.end});
  const bool about_operands = e.code == err::kBadOperand || e.code == err::kBadAddress || e.code == err::kInvalidData;
  if (about_operands && operands.begin < operands.end && m.begin < m.end) return operands;
  if (e.code == err::kBadOperation && m.begin < m.end &&
      !isa::find_instruction(lower(std::string_view(a.text).substr(m.begin, m.end - m.begin))) &&
      operands.begin == operands.end)
    return m;
  return s;
}

}  // namespace

std::vector<Diagnostic> diagnostics(Document& doc) {
  // A document without diagnostics needs no places in its text.
  const Analysis& run = doc.assembly();
  if (run.errors.empty() && run.undefined.empty() && run.bad_org_piece < 0 && !run.end_missing &&
      !run.text.starts_with(kByteOrderMark) && doc.unencodable().empty())
    return {};
  const Analysis& a = doc.analysis();
  std::vector<Diagnostic> out;
  // The editor's characters that the file cannot hold: written as '?'.
  for (const Unencodable& u : doc.unencodable()) {
    char code[8];
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(u.character));
    const Span span{u.offset, u.offset + 1};
    out.push_back({doc.range_of(span), Severity::kError,
                   cat({"the character U+", code, " cannot be written in the file's encoding (",
                        charset_name(doc.charset()), "): kasm51 would read '?' here"}),
                   -1, -1, span, {}});
  }
  auto piece_range = [&](std::size_t piece) {
    if (piece < a.pieces.size()) return doc.range_of(a.pieces[piece]);
    return doc.range_of({a.read_end, a.read_end});
  };

  for (const ErrorFact& e : a.errors) {
    Span span = fault_span(a, e);
    Diagnostic d{span.end != 0 || e.piece < a.pieces.size() ? doc.range_of(span) : piece_range(e.piece),
                 Severity::kError, std::string(error_message(e.code)), e.code, e.piece, span, {}};
    if (e.code == err::kDefinedRepeated && e.name >= 0) {
      // The first definition, which counts.
      const Name& n = a.names[static_cast<std::size_t>(e.name)];
      if (n.definition >= 0) {
        const Site& first = n.sites[static_cast<std::size_t>(n.definition)];
        if (first.span.begin != span.begin)
          d.related.push_back({doc.range_of(first.span), "first defined here: " + upper(n.name) + " counts this one"});
      }
    }
    out.push_back(std::move(d));
  }

  // Each use of an undefined name, in one walk over the uses.
  std::vector<int8_t> undefined(a.names.size(), 0);  // 1: undefined, 2: marked
  for (uint32_t id : a.undefined) undefined[id] = 1;
  for (const Use& u : a.uses) {
    if (undefined[u.name] == 0) continue;
    undefined[u.name] = 2;
    const Name& n = a.names[u.name];
    const Site& site = n.sites[u.site];
    Span span = site.exact && site.piece == u.piece ? site.span : a.statements[u.piece];
    Diagnostic d{doc.range_of(span), Severity::kError, kUndefined + upper(n.name), -1, u.piece, span, {}};
    // A label of more than 8 characters defines its first 8.
    const Name* cut = n.name.size() > 8 ? a.symbol(std::string_view(n.name).substr(0, 8)) : nullptr;
    if (cut && cut->kind == NameKind::kLabel && cut->definition >= 0)
      d.related.push_back({doc.range_of(cut->sites[static_cast<std::size_t>(cut->definition)].span),
                           "this label defines " + upper(cut->name) + ": only 8 characters count"});
    out.push_back(std::move(d));
  }
  // A name the pass-1 lookups never met cannot be placed: the top.
  for (uint32_t id : a.undefined)
    if (undefined[id] == 1) out.push_back({piece_range(0), Severity::kError, kUndefined + upper(a.names[id].name), -1, 0, {}, {}});

  if (a.bad_org_piece >= 0) {
    const auto piece = static_cast<std::size_t>(a.bad_org_piece);
    out.push_back({piece_range(piece), Severity::kError, kBadOrg, -1, a.bad_org_piece,
                   piece < a.pieces.size() ? a.pieces[piece] : Span{}, {}});
  }

  if (a.end_missing) {
    std::size_t last = a.pieces.empty() ? 0 : a.pieces.size() - 1;
    out.push_back({piece_range(last), Severity::kWarning, kNoEnd, -1, -1, {}, {}});
  }
  if (a.text.starts_with(kByteOrderMark))
    out.push_back({doc.range_of({0, 3}), Severity::kHint, kByteOrderMarkHint, -1, 0, {0, 3}, {}});

  auto key = [](const Diagnostic& d) {
    return std::tie(d.range.start.line, d.range.start.character, d.range.end.line, d.range.end.character);
  };
  std::stable_sort(out.begin(), out.end(), [&](const Diagnostic& x, const Diagnostic& y) { return key(x) < key(y); });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const Diagnostic& x, const Diagnostic& y) {
                          // Each error the run reported stays, even a repeated one; an
                          // undefined name is marked once at each place.
                          return x.code < 0 && x.range == y.range && x.message == y.message;
                        }),
            out.end());
  return out;
}

}  // namespace kasm51::lang
