// analyze: the run in memory through the request, its facts on the
// pieces, then each name the run met placed on the bytes of its piece.
#include "lang/analysis.h"

#include "base/asm_state.h"
#include "base/run_observer.h"
#include "base/source_reader.h"
#include "lang/words.h"
#include "run/assemble.h"

namespace kasm51::lang {

namespace {

constexpr const char* kSourceName = "document.asm";
constexpr const char* kListingName = "document.lst";

uint32_t piece_of(int32_t line_number) { return line_number > 0 ? static_cast<uint32_t>(line_number - 1) : 0; }

bool is_definition(NameUse use) {
  return use == NameUse::kLabel || use == NameUse::kData || use == NameUse::kEqu;
}

bool is_equ_use(NameUse use) { return use == NameUse::kEqu || use == NameUse::kEquRef; }

// The number of a name, given when it is first met.
uint32_t name_id(Analysis& a, std::string_view name, bool equ) {
  auto& index = equ ? a.equ_names : a.symbol_names;
  auto it = index.find(name);
  if (it != index.end()) return it->second;
  auto id = static_cast<uint32_t>(a.names.size());
  Name n;
  n.name = std::string(name);
  n.equ = equ;
  n.kind = equ ? NameKind::kEqu : NameKind::kUndefined;
  a.names.push_back(std::move(n));
  index.emplace(std::string(name), id);
  return id;
}

// What the run told as facts, on the pieces: the names numbered in the
// order the run met them (pass 1's, the undefined the summary found, then
// any that only pass 2 met), pass 1's uses, the errors with the last name
// met on their piece, the records, the values and EQU texts.
void take_facts(Analysis& a, const AssemblyResult& r) {
  std::vector<uint32_t> id_of(r.names.size());
  for (std::size_t i = 0; i < r.names.size(); ++i) {
    const NameFact& f = r.names[i];
    if (f.pass != 0) continue;
    const uint32_t id = id_of[i] = name_id(a, f.name, is_equ_use(f.use));
    a.events.push_back({id, f.use, piece_of(f.line_number), f.place});
    Name& n = a.names[id];
    if (n.kind == NameKind::kUndefined && (f.use == NameUse::kLabel || f.use == NameUse::kData))
      n.kind = f.use == NameUse::kData ? NameKind::kData : NameKind::kLabel;
  }
  for (const std::string& name : r.undefined) a.undefined.push_back(name_id(a, name, false));
  for (std::size_t i = 0; i < r.names.size(); ++i)
    if (r.names[i].pass != 0) id_of[i] = name_id(a, r.names[i].name, is_equ_use(r.names[i].use));
  for (const DiagnosticFact& d : r.diagnostics) {
    ErrorFact e;
    e.piece = piece_of(d.line_number);
    e.code = d.code;
    if (d.name >= 0) {
      const auto at = static_cast<std::size_t>(d.name);
      e.name = id_of[at];
      e.use = r.names[at].use;
      e.place = r.names[at].place;
    }
    a.errors.push_back(e);
  }
  a.records.reserve(r.records.size());
  for (const kasm51::RecordFact& rec : r.records)
    a.records.push_back({piece_of(rec.line_number), rec.address, rec.code, rec.length});
  if (r.bad_org_line > 0) a.bad_org_piece = piece_of(r.bad_org_line);

  Analysis::NameIds symbol_at, equ_at;
  for (std::size_t i = 0; i < r.symbols.size(); ++i) symbol_at.try_emplace(r.symbols[i].name, static_cast<uint32_t>(i));
  // The first entry of a name is the one substitution uses.
  for (std::size_t i = 0; i < r.equs.size(); ++i) equ_at.try_emplace(r.equs[i].name, static_cast<uint32_t>(i));
  for (Name& n : a.names) {
    if (n.equ) {
      if (auto it = equ_at.find(n.name); it != equ_at.end()) n.text = r.equs[it->second].text;
    } else if (auto it = symbol_at.find(n.name); it != symbol_at.end()) {
      n.value = r.symbols[it->second].value;
    }
  }
}

// The pieces the run reads, each with its bytes in the text.
void find_pieces(Analysis& a) {
  SourceReader reader(a.text);
  std::string line;
  std::size_t begin = reader.offset();
  while (reader.next_line(line)) {
    std::size_t end = reader.offset();
    std::size_t content = end;
    if (content > begin && a.text[content - 1] == '\n') {
      --content;
      if (content > begin && a.text[content - 1] == '\r') --content;
    }
    std::string_view piece(a.text.data() + begin, content - begin);
    std::size_t statement = std::min(piece.find(';'), piece.find('\0'));
    if (statement == std::string_view::npos) statement = piece.size();
    a.pieces.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(content)});
    a.statements.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(begin + statement)});
    begin = end;
  }
  a.read_end = static_cast<uint32_t>(begin);
}

// The next place of `name` (lower case) in text[from, in.end), compared
// without regard to case, with no name character on either side. Empty
// span when none. Only for a name that came from an EQU text, which the
// run met in that text, not in the line.
Span find_word(std::string_view text, Span in, std::size_t from, std::string_view name) {
  if (name.empty()) return {};
  for (std::size_t at = from; at + name.size() <= in.end; ++at) {
    std::size_t k = 0;
    while (k < name.size() && lower(text[at + k]) == name[k]) ++k;
    if (k != name.size()) continue;
    std::size_t end = at + name.size();
    char before = at > in.begin ? text[at - 1] : ' ';
    char after = end < in.end ? text[end] : ' ';
    if (!is_name_char(before) && !is_name_char(after))
      return {static_cast<uint32_t>(at), static_cast<uint32_t>(end)};
  }
  return {};
}

}  // namespace

void place_names(Analysis& a) {
  if (a.placed) return;
  a.placed = true;
  find_pieces(a);
  std::unordered_map<uint64_t, uint32_t> site_at;  // (name, begin) -> site
  std::vector<uint32_t> equ_on_piece;              // EQU names replaced on the current piece
  uint32_t equ_piece = UINT32_MAX;

  for (const NameEvent& e : a.events) {
    if (e.piece >= a.pieces.size()) continue;
    Name& n = a.names[e.name];
    const Span piece = a.pieces[e.piece];
    Site site{{}, e.piece, is_definition(e.use)};
    if (e.place.column >= 0 && piece.begin + e.place.column + e.place.length <= piece.end) {
      // Where the run met it: its column in the line as read.
      const auto begin = static_cast<uint32_t>(piece.begin + static_cast<uint32_t>(e.place.column));
      site.span = {begin, begin + e.place.length};
    } else if (e.use == NameUse::kSymbolRef && equ_piece == e.piece) {
      // Not in the line: the name came from the text of an EQU replaced on
      // it, so it stands in that EQU's definition, behind its name.
      for (uint32_t equ : equ_on_piece) {
        const Name& q = a.names[equ];
        if (q.definition < 0) continue;
        const Site& d = q.sites[static_cast<std::size_t>(q.definition)];
        Span found = find_word(a.text, a.statements[d.piece], d.span.end, n.name);
        if (found.end != 0 && d.exact) {
          site = Site{found, d.piece, false};
          break;
        }
      }
    }
    if (site.span.end == 0) site = Site{a.statements[e.piece], e.piece, site.definition, false};
    if (e.use == NameUse::kEquRef) {
      if (equ_piece != e.piece) equ_on_piece.clear();
      equ_piece = e.piece;
      equ_on_piece.push_back(e.name);
    }

    uint64_t key = (uint64_t{e.name} << 32) | site.span.begin;
    auto [it, added] = site_at.try_emplace(key, static_cast<uint32_t>(n.sites.size()));
    if (added) {
      n.sites.push_back(site);
    } else if (site.definition) {
      n.sites[it->second].definition = true;
    }
    if (site.definition && n.definition < 0) n.definition = static_cast<int32_t>(it->second);
    a.uses.push_back({e.name, e.piece, it->second});
  }
}

Span statement_mnemonic(const Analysis& a, uint32_t piece) {
  if (piece >= a.statements.size()) return {};
  const Span s = a.statements[piece];
  const std::string_view text = std::string_view(a.text).substr(s.begin, s.end - s.begin);
  std::size_t at = 0;
  if (std::size_t colon = text.find(':'); colon != std::string_view::npos) at = colon + 1;
  while (at < text.size() && is_separator(text[at])) ++at;
  std::size_t end = at;
  while (end < text.size() && !is_separator(text[end])) ++end;
  return {static_cast<uint32_t>(s.begin + at), static_cast<uint32_t>(s.begin + end)};
}

const Name* Analysis::symbol(std::string_view name) const {
  auto it = symbol_names.find(name);
  return it == symbol_names.end() ? nullptr : &names[it->second];
}

const Name* Analysis::equ(std::string_view name) const {
  auto it = equ_names.find(name);
  return it == equ_names.end() ? nullptr : &names[it->second];
}

Analysis analyze(std::string text) {
  Analysis a;
  a.text = std::move(text);
  // Only a listing named, no printer (nothing is asked), no output kept.
  AssembleRequest request;
  request.source = a.text;
  request.source_name = kSourceName;
  request.listing_name = kListingName;
  request.object_name.reset();
  request.printer = false;
  request.keep_outputs = false;
  request.facts = true;
  const AssemblyResult r = assemble(request);
  a.status = r.status;
  a.end_missing = r.end_missing;
  take_facts(a, r);
  return a;
}

}  // namespace kasm51::lang
