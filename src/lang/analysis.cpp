// analyze: the run in memory with a collecting observer, then each name
// the run met placed on the bytes of its piece.
#include "lang/analysis.h"

#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

#include "base/asm_state.h"
#include "base/files.h"
#include "base/run_observer.h"
#include "base/source_reader.h"
#include "lang/words.h"
#include "run/run.h"

namespace kasm51::lang {

namespace {

constexpr const char* kSourceName = "document.asm";
constexpr const char* kListingName = "document.lst";

// Reads a text in place.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

class ViewStream : public std::istream {
 public:
  explicit ViewStream(std::string_view text) : std::istream(nullptr), buffer_(text) { rdbuf(&buffer_); }

 private:
  ViewBuffer buffer_;
};

// Takes every character and keeps none.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(nullptr) { rdbuf(&buffer_); }

 private:
  NullBuffer buffer_;
};

// The document as the only file to read; every file created is dropped.
class DocumentFiles : public Files {
 public:
  explicit DocumentFiles(std::string_view text) : text_(text) {}
  std::unique_ptr<std::istream> open_read(const std::string& name, std::string* reason) override {
    if (name == kSourceName) return std::make_unique<ViewStream>(text_);
    *reason = "No such file or directory";
    return nullptr;
  }
  std::unique_ptr<std::ostream> create(const std::string&, std::string*) override {
    return std::make_unique<NullStream>();
  }
  bool same_file(const std::string&, const std::string&) override { return false; }

 private:
  std::string_view text_;
};

uint32_t piece_of(int32_t line_number) { return line_number > 0 ? static_cast<uint32_t>(line_number - 1) : 0; }

bool is_definition(NameUse use) {
  return use == NameUse::kLabel || use == NameUse::kData || use == NameUse::kEqu;
}

bool is_equ_use(NameUse use) { return use == NameUse::kEqu || use == NameUse::kEquRef; }

// Hears the run and keeps what it tells.
class Collector : public RunObserver {
 public:
  explicit Collector(Analysis& a) : a_(a) {}

  void on_error(int32_t line_number, int16_t code, uint16_t pass) override {
    ErrorFact e;
    e.piece = piece_of(line_number);
    e.code = code;
    if (last_.name >= 0 && last_.line == line_number && last_.pass == pass) {
      e.name = last_.name;
      e.use = last_.use;
      e.place = last_.place;
    }
    a_.errors.push_back(e);
  }
  void on_undefined(std::string_view name) override { a_.undefined.push_back(name_id(name, false)); }
  void on_record(const LineRecord& r, int32_t line_number) override {
    a_.records.push_back({piece_of(line_number), r.address, r.code, r.length});
  }
  void on_bad_org(int32_t line_number) override { a_.bad_org_piece = piece_of(line_number); }
  void on_name_at(std::string_view name, NameUse use, int32_t line_number, uint16_t pass,
                  NamePlace place) override {
    const uint32_t id = name_id(name, is_equ_use(use));
    last_ = {id, use, place, line_number, pass};
    if (pass != 0) return;  // pass 2 meets the same names again
    a_.events.push_back({id, use, piece_of(line_number), place});
    Name& n = a_.names[id];
    if (n.kind == NameKind::kUndefined && (use == NameUse::kLabel || use == NameUse::kData))
      n.kind = use == NameUse::kData ? NameKind::kData : NameKind::kLabel;
  }

  uint32_t name_id(std::string_view name, bool equ) {
    auto& index = equ ? a_.equ_names : a_.symbol_names;
    auto it = index.find(name);
    if (it != index.end()) return it->second;
    auto id = static_cast<uint32_t>(a_.names.size());
    Name n;
    n.name = std::string(name);
    n.equ = equ;
    n.kind = equ ? NameKind::kEqu : NameKind::kUndefined;
    a_.names.push_back(std::move(n));
    index.emplace(std::string(name), id);
    return id;
  }

 private:
  Analysis& a_;
  struct LastName {
    int64_t name = -1;
    NameUse use = NameUse::kSymbolRef;
    NamePlace place;
    int32_t line = 0;
    uint16_t pass = 0;
  } last_;
};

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

  DocumentFiles files(a.text);
  NullStream console, diag;
  Collector collector(a);
  auto s = std::make_unique<AsmState>(AsmIo{&console, nullptr, &diag, &files, nullptr, &collector});
  a.status = run_assembly(*s, {kSourceName, kListingName}, RunOptions{.serial = true});
  // A run stopped early ("program is too long", "BAD ORG") did not read
  // to the end, so it cannot tell whether an END was missing.
  a.end_missing = s->keep_reading && s->end_pending;

  for (Name& n : a.names) {
    if (n.equ) {
      const NameIndex::Position at = s->equ_index.find(n.name);
      if (at != NameIndex::npos) n.text = s->equ_list[at].text;
    } else if (const NameIndex::Position at = s->symbol_index.find(n.name); at != NameIndex::npos) {
      n.value = s->symbol_list[at].value;
    }
  }
  return a;
}

}  // namespace kasm51::lang
