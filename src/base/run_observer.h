// What a front end may learn of a run beyond its files and console text,
// handed over as data while the run goes on. The command line binds none;
// the language server and the web page bind one to place diagnostics and
// bytes on the source lines they came from.
#pragma once

#include <cstdint>
#include <string_view>

namespace kasm51 {

struct LineRecord;

// How the run meets a user name (on_name).
enum class NameUse : uint8_t {
  kLabel,      // defined as a label, under its first 8 characters
  kData,       // defined by DATA
  kEqu,        // defined by EQU: pass 1, where the text is stored
  kSymbolRef,  // looked up as a label or DATA name; built-in names are not told
  kEquRef,     // a token replaced by its EQU text
};

// Where a name stands in the line as read (on_name_at).
struct NamePlace {
  // Its first column, 0 for the line's first character, and the
  // characters it takes there: a label as written, before the cut to its
  // first 8. Column -1 when it does not stand in the line: it came from
  // the text of an EQU replaced on it.
  int32_t column = -1;
  uint32_t length = 0;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // An error reported at line_number (the number of the segment read, as the
  // console shows it) with its code; pass is 0 or 1.
  virtual void on_error(int32_t /*line_number*/, int16_t /*code*/, uint16_t /*pass*/) {}

  // A name that the summary after pass 1 found used but never defined.
  virtual void on_undefined(std::string_view /*name*/) {}

  // A pass-2 record as it is queued, with the line number of the segment it
  // came from. DB and DW queue one record per item.
  virtual void on_record(const LineRecord& /*record*/, int32_t /*line_number*/) {}

  // A pass-2 record's line as it is written to the listing: the records
  // are listed in the order they were queued, each once, and `text` is
  // all the listing holds of one (a line that ends with the line end of
  // the record's text, or none when that text has none: a piece of a
  // line longer than a read). A record queued but never written, in a
  // run stopped by an error, is not listed.
  virtual void on_listed(std::string_view /*text*/) {}

  // "BAD ORG" at line_number: an ORG that moves the counter backwards,
  // which ends the run before pass 2 without an error of its own.
  virtual void on_bad_org(int32_t /*line_number*/) {}

  // A user name defined, looked up or replaced at line_number in this pass
  // (0 or 1), as the run meets it: a name meets the lookup once per use.
  virtual void on_name(std::string_view /*name*/, NameUse /*use*/, int32_t /*line_number*/,
                       uint16_t /*pass*/) {}

  // on_name with the place of the name in the line as read. The run calls
  // this one; unless overridden it tells on_name.
  virtual void on_name_at(std::string_view name, NameUse use, int32_t line_number, uint16_t pass,
                          NamePlace /*place*/) {
    on_name(name, use, line_number, pass);
  }
};

}  // namespace kasm51
