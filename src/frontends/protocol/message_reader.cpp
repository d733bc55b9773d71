// MessageReader: headers, bodies, and skipping what cannot be read.
#include "protocol/message_reader.h"

#include <algorithm>
#include <cstdint>

namespace kasm51::protocol {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::string_view kContentLength = "content-length:";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where "Content-Length:" begins in a header line (without regard to
// case), or npos. Found anywhere in the line, so that a header written
// right behind stray bytes is still read.
std::size_t find_content_length(std::string_view line) {
  for (std::size_t at = line.size() >= kContentLength.size() ? line.size() - kContentLength.size() + 1 : 0;
       at-- > 0;) {
    std::size_t k = 0;
    while (k < kContentLength.size() && lower(line[at + k]) == kContentLength[k]) ++k;
    if (k == kContentLength.size()) return at;
  }
  return std::string_view::npos;
}

// The decimal number of a header value, blanks around it allowed, held
// at UINT64_MAX when larger; false when it is no number.
bool parse_length(std::string_view value, uint64_t* length) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return false;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    n = n > (UINT64_MAX - digit) / 10 ? UINT64_MAX : n * 10 + digit;
  }
  *length = n;
  return true;
}

}  // namespace

bool MessageReader::fill() {
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ > kChunk) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  std::size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  std::size_t n = source_.read(buffer_.data() + old, kChunk);
  buffer_.resize(old + n);
  return n != 0;
}

bool MessageReader::read_line(std::string& line, bool* too_long) {
  line.clear();
  *too_long = false;
  for (;;) {
    if (pos_ == buffer_.size() && !fill()) return !line.empty();
    std::string_view rest(buffer_.data() + pos_, buffer_.size() - pos_);
    std::size_t lf = rest.find('\n');
    std::string_view part = rest.substr(0, lf);
    std::size_t room = kMaxHeaderLine - std::min(kMaxHeaderLine, line.size());
    if (part.size() > room) *too_long = true;
    line.append(part.substr(0, room));
    if (lf == std::string_view::npos) {
      pos_ = buffer_.size();
      continue;
    }
    pos_ += lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
}

ReadResult MessageReader::next() {
  ReadResult result;
  while (skip_ > 0) {
    if (pos_ == buffer_.size() && !fill()) return result;  // kEnd
    std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(skip_, buffer_.size() - pos_));
    pos_ += take;
    skip_ -= take;
  }
  std::string line;
  bool have_length = false, bad = false;
  uint64_t length = 0;
  std::size_t lines = 0;
  // The header: lines up to an empty one. Empty lines before the first
  // header line are skipped.
  for (;;) {
    bool too_long = false;
    if (!read_line(line, &too_long)) return result;  // kEnd
    if (line.empty()) {
      if (lines == 0) continue;
      break;
    }
    ++lines;
    if (too_long) bad = true;
    std::size_t at = find_content_length(line);
    if (at != std::string::npos) {
      if (!have_length && parse_length(std::string_view(line).substr(at + kContentLength.size()), &length))
        have_length = true;
      else
        bad = true;
    } else if (line.find(':') == std::string::npos) {
      bad = true;
    }
    if (lines > kMaxHeaderLines) bad = true;
  }
  if (bad || !have_length) {
    result.status = ReadStatus::kBadHeader;
    result.problem = have_length ? "malformed header" : "header without a valid Content-Length";
    return result;
  }
  if (length > limit_) {
    // Told at once; the body is skipped, without being kept, before the
    // next message is read.
    skip_ = length;
    result.status = ReadStatus::kTooLarge;
    result.problem = "message larger than " + std::to_string(limit_ >> 20) + " MiB";
    return result;
  }
  const auto size = static_cast<std::size_t>(length);
  result.body.reserve(std::min<std::size_t>(size, kChunk * 16));
  while (result.body.size() < size) {
    if (pos_ == buffer_.size() && !fill()) return ReadResult{};  // cut short: kEnd
    std::size_t take = std::min(size - result.body.size(), buffer_.size() - pos_);
    result.body.append(buffer_, pos_, take);
    pos_ += take;
  }
  result.status = ReadStatus::kMessage;
  return result;
}

int nesting_depth(std::string_view body, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < body.size() && deepest <= limit; ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace kasm51::protocol
