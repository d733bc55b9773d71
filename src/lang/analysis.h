// One assembly of a document, in memory, and what editors need of it: the
// pieces the run read (each with its bytes in the document), the errors
// by piece, the names with every place the run met them, and the pass-2
// records. Everything here comes from the library's own run, asked for
// through the request with its facts (run/assemble.h); no printer
// question is asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/asm_state.h"
#include "base/run_observer.h"
#include "lang/text_lines.h"

namespace kasm51::lang {

enum class NameKind : uint8_t {
  kLabel,
  kData,
  kEqu,
  kUndefined,  // a label or DATA name used but never defined
};

// A place where the run met a name.
struct Site {
  Span span;           // the name in the document's bytes
  uint32_t piece = 0;  // the piece it lies in
  bool definition = false;
  // False when the name does not stand in the text of its piece and could
  // not be found in the EQU text it came from: span is then the whole
  // statement.
  bool exact = true;
};

// One use of a name as the run met it, on the piece being assembled.
struct Use {
  uint32_t name = 0;   // index into Analysis::names
  uint32_t piece = 0;  // the piece the run was assembling
  uint32_t site = 0;   // index into the name's sites
};

struct Name {
  std::string name;  // as the run stores it: lower case
  NameKind kind = NameKind::kUndefined;
  bool equ = false;        // an EQU name (else a label or DATA name)
  uint16_t value = 0;      // a label's address or a DATA number
  std::string text;        // an EQU name's replacement text
  std::vector<Site> sites;  // in the order of the text, each place once
  int32_t definition = -1;  // the site of the definition that counts
};

// A name as the run met it in pass 1, before it is placed on the text.
struct NameEvent {
  uint32_t name = 0;
  NameUse use = NameUse::kSymbolRef;
  uint32_t piece = 0;
  NamePlace place;  // where the run met it in the piece's line
};

struct ErrorFact {
  uint32_t piece = 0;
  int16_t code = 0;
  // The last name the run met on that piece before it reported the error
  // (in either pass), with its place; name -1 when none.
  int64_t name = -1;
  NameUse use = NameUse::kSymbolRef;
  NamePlace place;
};

struct RecordFact {
  uint32_t piece = 0;
  uint16_t address = 0;
  uint16_t code = 0;
  int16_t length = 0;
};

struct Analysis {
  std::string text;  // the bytes assembled

  // Piece i was read as line number i + 1: its bytes without the line
  // end, and its statement: the bytes before a comment or a NUL. Found
  // by place_names.
  std::vector<Span> pieces;
  std::vector<Span> statements;
  uint32_t read_end = 0;  // where the reading ended: the text's end or a Ctrl-Z

  std::vector<ErrorFact> errors;    // in the order reported
  std::vector<uint32_t> undefined;  // names the summary reported undefined
  int64_t bad_org_piece = -1;       // the piece of a "BAD ORG", or -1
  bool end_missing = false;         // the whole text was read and held no END
  int status = 0;                   // the exit status of the run

  // The names, with their sites and uses once place_names has run.
  std::vector<Name> names;
  std::vector<NameEvent> events;  // in the order the run met them, pass 1
  bool placed = false;
  std::vector<Use> uses;  // one per event
  using NameIds = std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>>;
  NameIds symbol_names, equ_names;

  std::vector<RecordFact> records;  // pass 2, in the order queued

  bool clean() const { return status == 0; }

  // The label or DATA name, or the EQU name, of that lower-case name.
  const Name* symbol(std::string_view name) const;
  const Name* equ(std::string_view name) const;
};

// Assembles `text` (both passes when the first is clean) and collects
// what the run tells, all but the places in the text.
Analysis analyze(std::string text);

// The first field of a piece's statement behind its label (the mnemonic
// or the name of a definition), in the text's bytes; empty when none.
Span statement_mnemonic(const Analysis& a, uint32_t piece);

// Finds the pieces of the text, then places every name the run met on
// them: the sites and uses of the names and their definitions. Once;
// later calls do nothing.
void place_names(Analysis& a);

}  // namespace kasm51::lang
