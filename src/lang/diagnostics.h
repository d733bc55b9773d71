// The diagnostics of a document: exactly the errors its assembly reports,
// with their messages, each on the piece it was reported on: on the name
// at fault where the run met one (the name defined again, the target out
// of reach), on the operands of an error about them, on an unknown
// mnemonic, else on the statement without its comment; an undefined name
// at every place that uses it; "BAD ORG" on its line; as a warning, a
// missing END on the last line; as an error of the editor's text, a
// character the file's encoding cannot hold; and, as a hint, a byte-order
// mark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lang/document.h"

namespace kasm51::lang {

enum class Severity : uint8_t { kError = 1, kWarning = 2, kInformation = 3, kHint = 4 };

// A place that tells more of a diagnostic: the first definition of a name
// defined again, the label a long name was cut to.
struct Related {
  Range range;
  std::string message;
};

struct Diagnostic {
  Range range;
  Severity severity = Severity::kError;
  std::string message;  // as the error file writes it, without the line prefix
  int code = -1;        // the error code; -1 for an undefined name, BAD ORG, END
  int64_t piece = -1;   // the piece it was reported on, when one
  Span span;            // the bytes of range
  std::vector<Related> related;
};

// The hint on a text that begins with a UTF-8 byte-order mark.
inline constexpr const char* kByteOrderMarkHint =
    "the file begins with a UTF-8 byte-order mark (EF BB BF), which kasm51 reads as three characters of "
    "the first line; save the file without it";

// Sorted by position.
std::vector<Diagnostic> diagnostics(Document& doc);

}  // namespace kasm51::lang
