// One assembly as the web page sees it: the four outputs of
// `kasm51 s.asm s.lst s.obj` (error file s.err) with the printer question
// answered "n", what kasm51-hex makes of the object file, and the run's
// records, errors and symbols placed on the editor's lines. Plain C++, so
// the native test suite checks it too; web_api.cpp hands it to JavaScript.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kasm51::lang {
class Document;
}

namespace kasm51::web {

// The names the run gives its files; the error file follows the source.
inline constexpr char kSourceName[] = "s.asm";
inline constexpr char kListingName[] = "s.lst";
inline constexpr char kObjectName[] = "s.obj";
inline constexpr char kErrorName[] = "s.err";

// What one code-memory address holds after a run.
enum class Cell : uint8_t {
  kOutside = 0,   // not part of the program
  kGap = 1,       // inside the image, no statement: a zero byte filled in
  kCode = 2,      // an instruction's byte
  kData = 3,      // a DB or DW byte
  kReserved = 4,  // reserved by DS past the image's last byte: not written
};

// One pass-2 record, as the listing and the memory picture show it.
struct RecordInfo {
  int32_t line_number = 0;   // the piece's number, as errors count lines
  int32_t source_line = 0;   // the editor's line, from 0
  int32_t listing_line = -1; // its line in the listing, from 0; -1 if unwritten
  uint16_t address = 0;
  int16_t length = 0;        // the statement's length code
  uint8_t bytes = 0;         // how many bytes it puts in code memory (0 to 3)
};

// One reported error.
struct ErrorInfo {
  int32_t line_number = 0;  // as the console shows it
  int32_t source_line = 0;  // the editor's line, from 0
  int16_t code = 0;
  uint16_t pass = 0;        // 0 or 1
};

struct SymbolInfo {
  std::string name;  // as the report shows it: upper case
  uint16_t value = 0;
  bool label = false;  // defined by a label (a code address), not by DATA
};

struct WebRun {
  int status = 0;
  std::string console, listing, object, errors;  // the bytes kasm51 writes
  // kasm51-hex's output for the object file, or, when it refuses the
  // object file, its message in hex_fault and both outputs empty.
  std::string intel_hex, binary, hex_fault;
  uint16_t image_start = 0, image_end = 0;
  bool end_missing = false;  // the whole text was read and held no END
  std::vector<RecordInfo> records;
  std::vector<ErrorInfo> diagnostics;
  std::vector<std::string> undefined;  // names used but never defined
  std::vector<SymbolInfo> symbols;     // in the order of the symbol report, the undefined left out
  // The code memory: what each of the 65536 addresses holds and its byte
  // (from the object file); empty when kasm51-hex refuses the object file.
  std::vector<uint8_t> cells, memory;
};

// A place in the editor: a line from 0 and a column in UTF-16 code units,
// as the page's editor counts.
struct Place {
  int32_t line = -1;
  int32_t from = 0, to = 0;  // on that line; a mark over several lines ends at the line's end
  friend bool operator==(const Place&, const Place&) = default;
};

// A diagnostic of the document as the language server publishes it: the
// run's errors, each use of an undefined name, BAD ORG, a missing END, a
// byte-order mark.
struct MarkInfo {
  Place place;
  int32_t to_line = -1;      // the line the mark ends on
  int32_t severity = 1;      // 1 an error, 2 a warning, 3 a note, 4 a hint
  int32_t code = -1;         // the error code; -1 for the others
  int32_t kasm51_line = -1;  // the line number kasm51 reports (its piece), -1 past the end
  std::string message;       // as the error file writes it, without the line number
  // What it means and how to mend it, with the operand forms of the
  // statement's mnemonic where they matter (lang/explanations.h).
  std::string explanation;
};

// A name the run met: where it is defined and every other place it is used.
struct NameInfo {
  std::string name;  // as the symbol report shows it: upper case
  char kind = 'u';   // 'l' a label, 'd' DATA, 'e' EQU, 'u' used but never defined
  uint16_t value = 0;
  Place definition;  // line -1 when there is none
  std::vector<Place> uses;  // in text order; only those found in the text
};

// Assembles `source` (its bytes, as a file holds them); for the 8052
// (its timer 2 names known) when `for_8052`, as the machine's chip asks.
WebRun assemble(std::string_view source, bool for_8052 = false);

// The printer copy of a listing, numbered and paged as kasm51 prints it.
std::string printer_copy(std::string_view listing);

// The editor line (from 0) of each piece that the source is read in:
// element k belongs to the piece numbered k + 1. A line longer than a read
// is several pieces on one editor line.
std::vector<int32_t> piece_lines(std::string_view source);

// Whether a run of `source` has anything for marks(): an error, an
// undefined name, a missing END, or the byte-order mark the document floor
// hints at.
bool has_marks(const WebRun& run, std::string_view source);

// The diagnostics of a document, in text order.
std::vector<MarkInfo> marks(lang::Document& doc);

// Every name of a document, in the order the run first met them.
std::vector<NameInfo> names(lang::Document& doc);

}  // namespace kasm51::web
