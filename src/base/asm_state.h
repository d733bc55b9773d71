// The one shared state record of an assembly run, and the statement result.
// Every operation of the assembler is a free function over an AsmState: the
// current line and its scanning state, the run state (pass, line number,
// location counter, flags), the statement result, the record queue, the
// symbol and EQU tables, and the streams the run reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/name_index.h"
#include "base/recorder.h"

namespace kasm51 {

class Files;
class Printer;
class RunObserver;

// The statement result's length codes. `length_code` tells how many bytes a
// statement produced and how they are laid out in `code_word`:
//   1        one byte: the low byte of code_word
//   2        two bytes: high byte, low byte of code_word
//   3        LJMP: 02h, then high and low byte of code_word
//   >= 10h   a three-byte instruction: length_code itself is the opcode,
//            then high and low byte of code_word
//   0        no bytes (set before a statement runs; left by a failed case)
//   -1       a position record (ORG, DS, END, EQU, DATA)
//   -2       one DB item: the low byte of code_word
//   -3       one DW item: high byte, low byte of code_word
//   -4       a comment line
namespace length {
inline constexpr int16_t kComment = -4;
inline constexpr int16_t kWord = -3;
inline constexpr int16_t kByte = -2;
inline constexpr int16_t kPosition = -1;
inline constexpr int16_t kNone = 0;
inline constexpr int16_t kOne = 1;
inline constexpr int16_t kTwo = 2;
inline constexpr int16_t kLjmp = 3;
}  // namespace length

// What AsmState::pass holds: the pass under way, or the run stopped, set in
// the middle of a pass (by undefined names after pass 1, by BAD ORG): the
// run then ends after that pass, without its summary or another pass, with
// exit status 1.
inline constexpr uint16_t kPassOne = 0;
inline constexpr uint16_t kPassTwo = 1;
inline constexpr uint16_t kRunStopped = 3;

// Line records wait in a queue of this many before they are written.
inline constexpr std::size_t kRecordCapacity = 120;

// Longest segment of a source line taken by one read, its line feed counted.
inline constexpr std::size_t kReadLength = 119;

// A character of the normalised line that is not in the line as read.
inline constexpr uint16_t kNotInLine = 0xFFFF;

// One queued pass-2 statement: its result, its address and its source text.
struct LineRecord {
  uint16_t code = 0;
  int16_t length = 0;
  uint16_t address = 0;
  std::string text;
};

// The record being written to the object file and the listing.
struct CurrentRecord {
  uint16_t code = 0;
  int16_t length = 0;
  uint16_t address = 0;
};

// What one line of a pass hands on to the lines behind it: a field of the
// state that a line sets and a later line reads belongs here, and only
// here. Where a pass is cut into pieces (run/line_cursor.h), a piece begins
// from a cursor and ends with one; pieces join when one ends with the
// cursor the next began from; every start, end, check and rollback of a
// piece copies or compares the cursor whole.
struct LineCursor {
  int32_t line_number = 1;  // the segment being read, from 1
  uint16_t location_counter = 0;
  // Pass 2: the object file's next address and the listing's DB/DW list
  // state (the list's text is read only while a list goes on:
  // last_data_kind is not 0).
  uint16_t object_address = 0;
  int16_t last_data_kind = 0;
  std::string last_data_text;
  // Pass 2: how many records wait in the queue before the line (1 to 120
  // once one has been queued): where the batches fall.
  uint16_t queued = 0;

  bool operator==(const LineCursor&) const = default;
};

// A user symbol: a label, a DATA name, or a name referred to before its
// definition (defined == 0).
struct Symbol {
  std::string name;
  uint16_t value = 0;
  uint16_t defined = 0;
};

// A text replacement defined by EQU.
struct EquEntry {
  std::string text;
  std::string name;
};

// Hashes names for maps keyed by std::string; transparent, so a lookup by
// std::string_view needs no temporary string. (The run's own tables are
// NameIndex.)
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// For each first character of an EQU name, the lengths of the names that
// begin with it: bit n for length n, bit 63 for 63 and more. covered counts
// the entries of equ_list already in it.
struct EquFilter {
  static constexpr uint64_t length_bit(std::size_t length) {
    return uint64_t{1} << (length < 63 ? length : 63);
  }
  std::array<uint64_t, 256> lengths{};
  std::size_t covered = 0;
};

// The console, standard input, standard error, the file system and the
// printer as the run sees them; tests bind them to memory.
struct AsmIo {
  std::ostream* console = nullptr;  // every message of the run
  std::istream* input = nullptr;    // the answer to the printer question
  std::ostream* diag = nullptr;     // messages about files that fail
  Files* files = nullptr;
  // The printer of the copy; with none, the printer question is not asked.
  Printer* printer = nullptr;
  RunObserver* observer = nullptr;  // null: nobody listens
};

struct AsmState {
  explicit AsmState(const AsmIo& io_in) : io(io_in) {}

  // Text buffers. They never hold a NUL: the end of the text is the end of
  // the string, and char_at() reads NUL there, as a C scanner would.
  std::string line_buf;   // the line as read, then the normalised line
  std::string raw_line;   // the line exactly as read, line feed included
  std::string token_buf;  // the token next_token and next_field cut out of line_buf last
  // Scratch text: the rebuilt line, the first field of a definition, an
  // operand behind '#', hex digits, a listing line. Its length is the
  // position of the next free character (work_pos).
  std::string work_buf;

  // Scanning state.
  uint16_t scan_pos = 0;
  char class_char = ' ';
  // Where the names stand in the line as read, kept only while an observer
  // listens (scan/scanner.h's name_place): for each character of the
  // normalised line_buf its column in the line as read, kNotInLine for one
  // of an EQU text; where in line_buf token_buf was cut from; where the
  // name of an EQU or DATA statement begins.
  std::vector<uint16_t> line_columns;
  uint16_t token_start = 0;
  uint16_t definition_start = 0;

  // Run state.
  uint16_t pass = kPassOne;  // kPassOne, kPassTwo or kRunStopped
  // What the lines of the pass hand on, each to the next (LineCursor):
  // the line number, the location counter, the object file's next
  // address, the listing's list state, the records waiting in the queue.
  LineCursor cursor{0, 0, 0, 0, std::string(), 0};
  bool no_error = true;
  int32_t error_count = 0;
  bool keep_reading = true;
  bool end_pending = true;
  bool object_named = false;
  // A run for the 8052: its timer 2 names are built in too
  // (operands/symbols.h). kasm51's own command line keeps the 8051's.
  bool names_8052 = false;

  // Statement result.
  uint16_t code_word = 0;
  int16_t length_code = 0;

  // Record queue of the object file and the listing (cursor.queued of
  // them wait).
  std::array<LineRecord, kRecordCapacity> record_buffer;
  CurrentRecord current_record;
  std::string listing_batch;  // room for the listing lines of one flush, kept for the next

  // User symbols in the order first met, with an index by name beside them.
  std::vector<Symbol> symbol_list;
  NameIndex symbol_index;

  // EQU definitions in definition order; the index names the first entry of
  // each name, the one that substitution uses.
  std::vector<EquEntry> equ_list;
  NameIndex equ_index;
  EquFilter equ_filter;  // kept up to date by the normaliser

  // Hears what this state shares with others (base/recorder.h); null in an
  // ordinary run.
  Recorder* recorder = nullptr;

  // Streams and files.
  AsmIo io;
  std::unique_ptr<std::ostream> listing_file;
  std::unique_ptr<std::ostream> object_file;
  std::unique_ptr<std::ostream> error_file;
};

// The symbol and EQU tables a statement reads: its state's own, or those
// of the state its recorder names.
inline const AsmState& tables(const AsmState& s) {
  return s.recorder && s.recorder->tables_of() ? *s.recorder->tables_of() : s;
}

// The character at position i of a text, NUL at and after its end.
inline char char_at(const std::string& text, std::size_t i) {
  return i < text.size() ? text[i] : '\0';
}

// work_pos of the scratch buffer: the next free position.
inline std::size_t work_pos(const AsmState& s) { return s.work_buf.size(); }

inline bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace kasm51
