// The diagnostics of a document: exactly the errors its assembly reports,
// with their messages, each on the bytes of the piece it was reported on;
// an undefined name at every place that uses it; "BAD ORG" on its line;
// and, as a warning, a missing END on the last line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lang/document.h"

namespace kasm51::lang {

enum class Severity : uint8_t { kError = 1, kWarning = 2 };

struct Diagnostic {
  Range range;
  Severity severity = Severity::kError;
  std::string message;  // as the error file writes it, without the line prefix
  int code = -1;        // the error code; -1 for an undefined name, BAD ORG, END
};

// Sorted by position.
std::vector<Diagnostic> diagnostics(Document& doc);

}  // namespace kasm51::lang
