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

}  // namespace kasm51::lang
