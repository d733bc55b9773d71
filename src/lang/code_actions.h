// Quick fixes for the errors this dialect's traps lead to: a jump out of
// reach (LJMP or LCALL, or the inverted short branch around an LJMP), a
// label of more than 8 characters used in full (shortened to the 8 that
// count), an undefined name a letter away from a defined one (that name),
// a line that the comment makes longer than one read (the comment on a
// line of its own), an empty line (a comment line), a comment after blanks
// (its ; in the first column), a label alone on its line (joined to the
// next statement). Every fix is tried before it is offered: the text it
// makes must assemble without the error it mends and with every other
// error as before.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lang/diagnostics.h"
#include "lang/document.h"
#include "lang/navigation.h"

namespace kasm51::lang {

struct CodeAction {
  std::string title;
  Diagnostic diagnostic;  // the one it mends
  std::vector<TextEdit> edits;
  bool preferred = false;
};

// The fixes of the diagnostics on the lines of `range`.
std::vector<CodeAction> code_actions(Document& doc, Range range);

}  // namespace kasm51::lang
