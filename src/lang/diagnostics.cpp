// diagnostics: the run's errors placed on the editor's lines.
#include "lang/diagnostics.h"

#include <algorithm>
#include <tuple>

#include "base/diagnostics.h"

namespace kasm51::lang {

namespace {

constexpr const char* kUndefined = "undefined identification : ";
constexpr const char* kBadOrg = "BAD ORG";
constexpr const char* kNoEnd = "no END statement";

std::string upper(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::vector<Diagnostic> diagnostics(Document& doc) {
  // A document without diagnostics needs no places in its text.
  const Analysis& run = doc.assembly();
  if (run.errors.empty() && run.undefined.empty() && run.bad_org_piece < 0 && !run.end_missing) return {};
  const Analysis& a = doc.analysis();
  std::vector<Diagnostic> out;
  auto piece_range = [&](std::size_t piece) {
    if (piece < a.pieces.size()) return doc.range_of(a.pieces[piece]);
    return doc.range_of({a.read_end, a.read_end});
  };

  for (const ErrorFact& e : a.errors)
    out.push_back({piece_range(e.piece), Severity::kError, std::string(error_message(e.code)), e.code});

  // Each use of an undefined name, in one walk over the uses.
  std::vector<int8_t> undefined(a.names.size(), 0);  // 1: undefined, 2: marked
  for (uint32_t id : a.undefined) undefined[id] = 1;
  for (const Use& u : a.uses) {
    if (undefined[u.name] == 0) continue;
    undefined[u.name] = 2;
    const Name& n = a.names[u.name];
    const Site& site = n.sites[u.site];
    Span span = site.exact && site.piece == u.piece ? site.span : a.statements[u.piece];
    out.push_back({doc.range_of(span), Severity::kError, kUndefined + upper(n.name), -1});
  }
  // A name the pass-1 lookups never met cannot be placed: the top.
  for (uint32_t id : a.undefined)
    if (undefined[id] == 1) out.push_back({piece_range(0), Severity::kError, kUndefined + upper(a.names[id].name), -1});

  if (a.bad_org_piece >= 0)
    out.push_back({piece_range(static_cast<std::size_t>(a.bad_org_piece)), Severity::kError, kBadOrg, -1});

  if (a.end_missing) {
    std::size_t last = a.pieces.empty() ? 0 : a.pieces.size() - 1;
    out.push_back({piece_range(last), Severity::kWarning, kNoEnd, -1});
  }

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
