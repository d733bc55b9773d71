// The shape of a program as an editor folds and walks it: its routines
// (a label called by ACALL or LCALL, and the program's first label, up to
// the next such label), the blocks of each label up to the next one, the
// blocks of comment lines, the calls between routines, and the nested
// stretches around a position (operand, statement, routine). Reads the
// document's assembly (the labels and where the run met them) and its
// lines; changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lang/document.h"

namespace kasm51::lang {

// A label and the lines from it up to the next label of its kind, the
// comment and empty lines in front of that one left out.
struct Block {
  std::string name;      // as the run stores it
  Range label;           // the label as written
  uint32_t first = 0;    // the label's line
  uint32_t last = 0;     // the block's last line
};

// Every label's block, in line order.
std::vector<Block> label_lines(Document& doc);

// The routines: the labels ACALL or LCALL call, and the first label,
// each up to the next routine.
std::vector<Block> routines(Document& doc);

struct Fold {
  uint32_t first = 0, last = 0;
  bool comment = false;  // a block of comment lines, else a label's block
};

// A label's block of more than one line, and two or more comment lines
// in a row.
std::vector<Fold> folds(Document& doc);

// A call (ACALL, LCALL) or a jump (AJMP, LJMP, SJMP) to a routine, from
// the routine the statement lies in (empty when it lies before any).
struct Call {
  std::string caller;
  std::string callee;
  Range site;  // the callee's name at the call
  bool jump = false;
};

std::vector<Call> calls(Document& doc);

// The stretches around a position, the innermost first: the operand (or
// word) at it, the statement without its comment, the line, the routine.
std::vector<Range> selection_chain(Document& doc, Position position);

}  // namespace kasm51::lang
