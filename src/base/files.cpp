// DiskFiles over the real file system, MemoryFiles over a map of texts.
#include "base/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/string_sink.h"

namespace kasm51 {

namespace {

// An output file written in blocks of 256 KiB. The run hands its text over
// in batches of a few kilobytes, and a file stream would pass each batch
// to the system as a write of its own; a block keeps the system calls of a
// whole listing to a handful. A failed write makes the stream fail (at the
// latest when it is flushed), and every later write fails as well.
class BlockFileBuf : public std::streambuf {
 public:
  static constexpr std::size_t kBlock = 256 * 1024;

  BlockFileBuf() : block_(new char[kBlock]) { setp(block_.get(), block_.get() + kBlock); }
  ~BlockFileBuf() override { drain(); }

  // Opens the file unbuffered: every byte waits in the block instead.
  bool open(const std::string& name) {
    file_.pubsetbuf(nullptr, 0);
    return file_.open(name, std::ios::out | std::ios::binary | std::ios::trunc) != nullptr;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto size = static_cast<std::size_t>(n);
    if (size > static_cast<std::size_t>(epptr() - pptr())) {
      if (!drain()) return 0;
      if (size >= kBlock) return put(s, size) ? n : 0;  // larger than a block: at once
    }
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  // Writes the waiting bytes to the file; false once a write has failed.
  bool drain() {
    const auto waiting = static_cast<std::size_t>(pptr() - pbase());
    setp(block_.get(), block_.get() + kBlock);
    return put(block_.get(), waiting);
  }

  bool put(const char* s, std::size_t size) {
    if (failed_) return false;
    const auto n = static_cast<std::streamsize>(size);
    if (n != 0 && file_.sputn(s, n) != n) failed_ = true;
    return !failed_;
  }

  std::unique_ptr<char[]> block_;
  std::filebuf file_;
  bool failed_ = false;
};

class BlockFileStream : public std::ostream {
 public:
  BlockFileStream() : std::ostream(nullptr) { rdbuf(&buf_); }
  bool open(const std::string& name) { return buf_.open(name); }

 private:
  BlockFileBuf buf_;
};

}  // namespace

std::unique_ptr<std::istream> DiskFiles::open_read(const std::string& name,
                                                   std::string* reason) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    *reason = std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    *reason = std::strerror(EISDIR);
    return nullptr;
  }
  auto in = std::make_unique<std::ifstream>(name, std::ios::binary);
  if (!in->is_open()) {
    *reason = std::strerror(errno ? errno : EACCES);
    return nullptr;
  }
  return in;
}

std::unique_ptr<std::ostream> DiskFiles::create(const std::string& name,
                                                std::string* reason) {
  errno = 0;
  auto out = std::make_unique<BlockFileStream>();
  if (!out->open(name)) {
    *reason = std::strerror(errno ? errno : EACCES);
    return nullptr;
  }
  return out;
}

bool DiskFiles::same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::unique_ptr<std::istream> MemoryFiles::open_read(const std::string& name,
                                                     std::string* reason) {
  auto it = contents.find(name);
  if (it == contents.end()) {
    *reason = std::strerror(ENOENT);
    return nullptr;
  }
  return std::make_unique<std::istringstream>(it->second);
}

std::unique_ptr<std::ostream> MemoryFiles::create(const std::string& name,
                                                  std::string* reason) {
  auto bad = unwritable.find(name);
  if (bad != unwritable.end()) {
    *reason = bad->second;
    return nullptr;
  }
  std::string& text = contents[name];
  text.clear();
  return std::make_unique<StringSinkStream>(text);
}

bool MemoryFiles::same_file(const std::string& a, const std::string& b) {
  return a == b && contents.count(a) != 0;
}

}  // namespace kasm51
