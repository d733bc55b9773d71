// Reading the source as a DOS text file: segments of at most 119 characters,
// the line feed counted and kept; a carriage return directly before a line
// feed dropped; Ctrl-Z ends the text; a NUL ends its segment's text.
#pragma once

#include <iosfwd>
#include <cstdint>
#include <string>
#include <string_view>

namespace kasm51 {

class SourceReader {
 public:
  // Reads the text of a whole file; everything from the first Ctrl-Z on is
  // dropped.
  explicit SourceReader(std::string_view text);

  // Puts the next segment in `line`. Returns false when the text is done.
  bool next_line(std::string& line);

  // Where the next segment begins in the text: the segment just read spans the
  // text from the offset before next_line to the offset after it. A reader
  // of the text from an offset on reads the segments this one reads from
  // there.
  std::size_t offset() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t next_nul_ = 0;  // the first NUL at or after pos_, or npos
};

// Reads all of a stream into `text`, but never more than `limit` bytes.
// Returns false on a read error; *too_long (when given) tells whether the
// stream held more than `limit` bytes, of which only `limit` + 1 were read.
bool read_all(std::istream& in, std::string& text, std::size_t limit = SIZE_MAX,
              bool* too_long = nullptr);

// How many bytes are left to read in a stream of known size (a file); 0
// when that is not known (a pipe).
std::size_t bytes_left(std::istream& in);

}  // namespace kasm51
