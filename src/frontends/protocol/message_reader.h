// The base protocol's framing that the language server and the debug
// adapter share: messages of a header ("Content-Length: N", lines ended
// by CR LF, an empty line) and a body of N bytes, read from a byte source
// with bounded memory. A malformed header, a body larger than the limit
// and the end of input are results, not surprises; a body that nests
// deeper than kMaxDepth is refused before it is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kasm51::protocol {

// Where the bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `max` bytes into `buffer`; 0 at the end of input.
  virtual std::size_t read(char* buffer, std::size_t max) = 0;
};

enum class ReadStatus {
  kMessage,    // body holds the message
  kBadHeader,  // the header could not be read; it was skipped
  kTooLarge,   // the body is longer than the limit; it will be skipped
  kEnd,        // the input ended (a message cut short included)
};

struct ReadResult {
  ReadStatus status = ReadStatus::kEnd;
  std::string body;
  std::string problem;  // what was wrong, for kBadHeader and kTooLarge
};

class MessageReader {
 public:
  static constexpr std::size_t kDefaultLimit = 64u << 20;  // bytes of one body
  static constexpr std::size_t kMaxHeaderLine = 4096;
  static constexpr std::size_t kMaxHeaderLines = 32;

  explicit MessageReader(ByteSource& source, std::size_t limit = kDefaultLimit)
      : source_(source), limit_(limit) {}

  ReadResult next();

  // True when bytes already read wait in the buffer (or a body too large
  // is still being skipped).
  bool buffered() const { return pos_ < buffer_.size() || skip_ > 0; }

 private:
  // The next header line, without its line end, in `line`; false at the
  // end of input. A line longer than kMaxHeaderLine is cut and *too_long
  // set (the rest up to the line end is skipped).
  bool read_line(std::string& line, bool* too_long);
  // Fills the buffer; false at the end of input.
  bool fill();

  ByteSource& source_;
  std::size_t limit_;
  std::string buffer_;
  std::size_t pos_ = 0;
  uint64_t skip_ = 0;  // bytes of a body too large, still to be skipped
};

// Arrays and objects nest at most this deep in a message: deeper would
// take the stack of the recursive copies and comparisons of the JSON
// values, and no message of either protocol nests beyond a few dozen.
inline constexpr int kMaxDepth = 512;

// How deep the arrays and objects of a JSON text nest, counted up to one
// beyond `limit`.
int nesting_depth(std::string_view body, int limit);

}  // namespace kasm51::protocol
