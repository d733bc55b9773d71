// An output stream that appends everything written to it to one string:
// the in-memory files and printer write through it.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "base/retractable.h"

namespace kasm51 {

class StringSinkBuf : public std::streambuf {
 public:
  explicit StringSinkBuf(std::string& sink) : sink_(sink) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      sink_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    sink_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::string& sink_;
};

class StringSinkStream : public std::ostream, public Retractable {
 public:
  // `retracts`: whether it takes bytes back (a test may want an output
  // that does not, as a pipe).
  explicit StringSinkStream(std::string& sink, bool retracts = true)
      : std::ostream(nullptr), buf_(sink), sink_(sink), retracts_(retracts) {
    rdbuf(&buf_);
  }

  bool can_retract() const override { return retracts_; }
  uint64_t written() const override { return sink_.size(); }
  bool retract(uint64_t mark) override {
    if (mark > sink_.size()) return false;
    sink_.resize(static_cast<std::size_t>(mark));
    return true;
  }

 private:
  StringSinkBuf buf_;
  std::string& sink_;
  bool retracts_;
};

}  // namespace kasm51
