// Formatting a document: its labels, mnemonics, operands and comments
// aligned in columns, by tabs or by blanks as the file indents (else as
// the editor asks), without changing what the document assembles to.
// Reads the document's assembly for where each line's statement ends and
// its comment begins; writes nothing but the edits it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lang/document.h"
#include "lang/navigation.h"

namespace kasm51::lang {

struct FormatOptions {
  uint32_t tab_size = 8;
  bool insert_spaces = false;  // the editor's choice, for a file that indents neither way
};

// The edits that lay out the lines of `range` (all of them when none) in
// the columns of the whole document, one edit per line changed. A line is
// left as it is when it is read in pieces or would be (longer than 119
// bytes), holds a NUL, lies behind the end of what is read, or holds no
// statement (an empty line, a comment alone). The text laid out is
// assembled before the edits are given: unless it assembles to the same
// records and the same errors, on the same lines, there are none.
std::vector<TextEdit> format_document(Document& doc, const FormatOptions& options,
                                      std::optional<Range> range = std::nullopt);

}  // namespace kasm51::lang
