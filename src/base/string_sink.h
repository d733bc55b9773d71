// An output stream that appends everything written to it to one string:
// the in-memory files and printer write through it.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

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

class StringSinkStream : public std::ostream {
 public:
  explicit StringSinkStream(std::string& sink) : std::ostream(nullptr), buf_(sink) { rdbuf(&buf_); }

 private:
  StringSinkBuf buf_;
};

}  // namespace kasm51
