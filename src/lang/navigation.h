// Finding and changing the names of a document: the definition of the
// name at the cursor, its references, the document's symbols (every
// label, EQU and DATA name with its line), and renaming a name across
// the document, refused with a message where that would not be sound.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang/document.h"

namespace kasm51::lang {

// The definition that counts of the label, DATA or EQU name at the
// position (the first one, when it was defined twice).
std::optional<Range> definition_at(Document& doc, Position position);

// Every place the name at the position is used, in text order, its
// definitions too when include_definition.
std::vector<Range> references_at(Document& doc, Position position, bool include_definition);

// Every place of the name at the position, definitions told from uses.
struct Highlight {
  Range range;
  bool definition;
};
std::vector<Highlight> highlights_at(Document& doc, Position position);

struct DocumentSymbol {
  std::string name;    // as the definition writes it
  NameKind kind;
  std::string detail;  // "label 30", "DATA FD", "EQU p1.0"
  Range range;         // the line of the definition
  Range selection;     // the name in it
};

// In text order.
std::vector<DocumentSymbol> document_symbols(Document& doc);

struct TextEdit {
  Range range;
  std::string text;
};

struct RenameTarget {
  Range range;              // the name at the position
  std::string placeholder;  // as written there
};

// The name a rename at the position would change, or none.
std::optional<RenameTarget> prepare_rename(Document& doc, Position position);

struct RenameResult {
  std::vector<TextEdit> edits;  // in text order
  std::string refusal;          // why it was refused; empty when done
};

// Renames the name at the position everywhere. Refused for a new name
// that is not a valid name, a keyword, a built-in name or a name taken,
// for a label name longer than 8 characters, and for any rename after
// which the document would not assemble to the same bytes and errors.
RenameResult rename_at(Document& doc, Position position, std::string_view new_name);

}  // namespace kasm51::lang
