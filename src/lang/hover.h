// What a pointer on a word of a document shows: for a label or DATA name
// its kind and value as the symbol report shows it; for an EQU name its
// replacement text; for a built-in name its address; for a mnemonic what
// the instruction does, its operand forms and the line as assembled (its
// address and bytes as the listing shows them, its length and machine
// cycles); for a number its value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lang/document.h"

namespace kasm51::lang {

struct Hover {
  std::string markdown;
  Range range;  // the word
};

std::optional<Hover> hover_at(Document& doc, Position position);

// A line as the last assembly without errors made it.
struct AssembledLine {
  // The address and code fields of each listing line of the statement
  // (one per DB or DW item), trailing blanks dropped; none for ORG, DS,
  // END, EQU and DATA.
  std::vector<std::string> listing;
  unsigned bytes = 0;
  unsigned cycles = 0;     // machine cycles of an instruction, else 0
  std::string form;        // the operand form assembled: "MOV A,#data"
  bool from_earlier = false;  // from an earlier text: the document has errors now
};

// The piece of the document that holds `offset`, as assembled, when the
// current text or the last text without errors shows it.
std::optional<AssembledLine> assembled_line(Document& doc, std::size_t offset);

// A line's bytes shown at its end: its address and code fields as the
// listing shows them, and its machine cycles ("0105  D530FB  2 cycles").
struct InlayHint {
  Position position;
  std::string label;
};

// The bytes a pass-2 record puts in the object file.
unsigned record_bytes(int16_t length);

// Where the statement on a line begins, as an assembly without errors (the
// current one, else the last) placed the lines before it: behind the
// bytes of the last line above it that has any; none when none is known.
std::optional<uint16_t> address_of_line(Document& doc, uint32_t line);

// The hints of the lines of `range` that assembled_line shows.
std::vector<InlayHint> inlay_hints(Document& doc, Range range);

// A label and the lines from it up to the next label, as the current
// assembly (without errors) made them.
struct LabelBlock {
  std::string name;   // as the run stores it
  Range label;        // the label as written
  uint32_t cycles = 0;  // machine cycles of the instructions, each once
  uint32_t bytes = 0;
  uint32_t instructions = 0;
};

// Every label's block, in text order; none when the document has errors.
std::vector<LabelBlock> label_blocks(Document& doc);

// The same count for the statements that begin on the lines of a range
// (a selection); none when the document has errors.
std::optional<LabelBlock> range_block(Document& doc, Range range);

}  // namespace kasm51::lang
