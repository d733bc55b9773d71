// Definition, references, document symbols and rename.
#include "lang/navigation.h"

#include <algorithm>
#include <tuple>

#include "lang/library_format.h"
#include "lang/words.h"
#include "operands/symbols.h"
#include "scan/classify.h"

namespace kasm51::lang {

namespace {

std::string_view text_of(const Analysis& a, Span span) {
  return std::string_view(a.text).substr(span.begin, span.end - span.begin);
}

std::vector<const Site*> sites_in_order(const Name& n) {
  std::vector<const Site*> sites;
  for (const Site& s : n.sites) sites.push_back(&s);
  std::sort(sites.begin(), sites.end(), [](const Site* x, const Site* y) { return x->span.begin < y->span.begin; });
  return sites;
}

// A keyword of the language in operand or mnemonic position, which as a
// name would change the statement's meaning.
bool is_keyword(const std::string& name) {
  if (name == "equ" || name == "data") return true;
  return LibraryFormat().operand_class(name) != cls::kOther;
}

// What the run made of a text, for comparing two texts.
struct Outcome {
  std::vector<std::tuple<uint32_t, int16_t>> errors;
  std::vector<std::tuple<uint32_t, uint16_t, uint16_t, int16_t>> records;
  std::size_t undefined;
  int64_t bad_org;
  int status;
  bool operator==(const Outcome&) const = default;
};

Outcome outcome_of(const Analysis& a) {
  Outcome o{{}, {}, a.undefined.size(), a.bad_org_piece, a.status};
  for (const ErrorFact& e : a.errors) o.errors.emplace_back(e.piece, e.code);
  for (const RecordFact& r : a.records) o.records.emplace_back(r.piece, r.address, r.code, r.length);
  return o;
}

}  // namespace

std::optional<Range> definition_at(Document& doc, Position position) {
  const Name* n = doc.name_at(doc.offset_of(position));
  if (!n || n->definition < 0) return std::nullopt;
  return doc.range_of(n->sites[static_cast<std::size_t>(n->definition)].span);
}

std::vector<Range> references_at(Document& doc, Position position, bool include_definition) {
  std::vector<Range> out;
  const Name* n = doc.name_at(doc.offset_of(position));
  if (!n) return out;
  for (const Site* s : sites_in_order(*n))
    if (include_definition || !s->definition) out.push_back(doc.range_of(s->span));
  return out;
}

std::vector<Highlight> highlights_at(Document& doc, Position position) {
  std::vector<Highlight> out;
  const Name* n = doc.name_at(doc.offset_of(position));
  if (!n) return out;
  for (const Site* s : sites_in_order(*n)) out.push_back({doc.range_of(s->span), s->definition});
  return out;
}

std::vector<DocumentSymbol> document_symbols(Document& doc) {
  const Analysis& a = doc.analysis();
  std::vector<std::pair<uint32_t, DocumentSymbol>> found;
  LibraryFormat format;
  for (const Name& n : a.names) {
    // Only the names the run defined as written: not a label that is no
    // name ("1abc:", reported as invalid).
    if (n.definition < 0 || !is_valid_name(n.name)) continue;
    const Site& d = n.sites[static_cast<std::size_t>(n.definition)];
    DocumentSymbol sym;
    sym.name = d.exact ? std::string(text_of(a, d.span)) : n.name;
    sym.kind = n.kind;
    sym.detail = n.equ ? "EQU " + n.text : (n.kind == NameKind::kData ? "DATA " : "label ") + format.value_literal(n.value, n.kind != NameKind::kData);
    sym.range = doc.range_of(a.pieces[d.piece]);
    sym.selection = doc.range_of(d.span);
    found.emplace_back(d.span.begin, std::move(sym));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<DocumentSymbol> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::optional<RenameTarget> prepare_rename(Document& doc, Position position) {
  const Site* site = nullptr;
  const Name* n = doc.name_at(doc.offset_of(position), &site);
  if (!n) return std::nullopt;
  return RenameTarget{doc.range_of(site->span), std::string(text_of(doc.analysis(), site->span))};
}

RenameResult rename_at(Document& doc, Position position, std::string_view new_name) {
  RenameResult result;
  const Name* n = doc.name_at(doc.offset_of(position));
  const std::string quoted = cat({"'", new_name, "'"});
  if (!n) {
    result.refusal = "There is no label, DATA or EQU name here to rename.";
    return result;
  }
  const std::string name = lower(new_name);
  const Analysis& a = doc.analysis();
  if (!is_valid_name(new_name)) {
    result.refusal = quoted + " is not a valid name: a name begins with a letter and holds only letters, digits and '_'.";
  } else if (is_keyword(name)) {
    result.refusal = quoted + " is not a valid name: it is a keyword of the language.";
  } else if (find_predefined(name)) {
    result.refusal = quoted + " is a built-in name.";
  } else if (name != n->name && (a.symbol(name) || a.equ(name))) {
    result.refusal = quoted + " is already a name in this document.";
  } else if (n->kind == NameKind::kLabel && name.size() > 8) {
    result.refusal = quoted + " is too long for a label: only its first 8 characters count.";
  } else if (std::any_of(n->sites.begin(), n->sites.end(), [](const Site& s) { return !s.exact; })) {
    result.refusal = "'" + n->name + "' is used where its place in the text is not known (through an EQU text).";
  }
  if (!result.refusal.empty()) return result;

  // The new text, edited from its end so that offsets stay right.
  std::vector<const Site*> sites = sites_in_order(*n);
  std::string text = a.text;
  for (auto it = sites.rbegin(); it != sites.rend(); ++it)
    text.replace((*it)->span.begin, (*it)->span.end - (*it)->span.begin, new_name);
  if (!(outcome_of(analyze(std::move(text))) == outcome_of(a))) {
    result.refusal = "Renaming '" + n->name + "' to " + quoted +
                     " would change what the document assembles to, so it is not done.";
    return result;
  }
  for (const Site* s : sites) result.edits.push_back({doc.range_of(s->span), std::string(new_name)});
  return result;
}

}  // namespace kasm51::lang
