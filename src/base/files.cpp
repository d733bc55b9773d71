// DiskFiles over the real file system, MemoryFiles over a map of texts.
#include "base/files.h"

#include <sys/stat.h>

// The POSIX calls that write a file, where there are any; the file
// streams of the standard library everywhere else.
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#define KASM51_POSIX_FILES 1
#include <fcntl.h>
#include <unistd.h>
#else
#define KASM51_POSIX_FILES 0
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#if KASM51_POSIX_FILES && KASM51_THREADS
#include <thread>
#endif

#include "base/string_sink.h"

namespace kasm51 {

namespace {

namespace fs = std::filesystem;

// The most symbolic links followed in a row, as the system's own limit.
constexpr int kMaxLinks = 40;

// The file that writing to `name` would create or change, as an absolute
// path: every symbolic link followed, a last one whose target does not
// exist yet included, and "." and ".." resolved.
fs::path write_path(const std::string& name) {
  std::error_code ec;
  fs::path p = fs::absolute(name, ec);
  if (ec) return fs::path(name).lexically_normal();
  for (int links = 0; links < kMaxLinks; ++links) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  fs::path resolved = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : resolved;
}

// Where the blocks of an output file go.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // Appends to the file; false when the write failed.
  virtual bool write(const char* text, std::size_t size) = 0;
  // Makes the file hold what was written so far (for a reader of the
  // file); false when it cannot.
  virtual bool settle() { return true; }
};

// The portable sink: a file stream, unbuffered (the block is the buffer),
// which empties the file when it opens it.
class StreamSink : public BlockSink {
 public:
  bool open(const std::string& name) {
    file_.pubsetbuf(nullptr, 0);
    return file_.open(name, std::ios::out | std::ios::binary | std::ios::trunc) != nullptr;
  }
  bool write(const char* text, std::size_t size) override {
    const auto n = static_cast<std::streamsize>(size);
    return file_.sputn(text, n) == n;
  }

 private:
  std::filebuf file_;
};

#if KASM51_POSIX_FILES
// A file written with write(2). An old file of that name is emptied before
// anything is written to it, as a file stream empties it when opening it:
// a run that is stopped part-way leaves the old file or a short new one,
// never the new text followed by the tail of the one it replaced. Emptying
// a long file takes the file system a while (it frees the file's blocks),
// so that is done on a thread of its own while the run goes on; a write, a
// settle and the close wait for it first.
class PosixSink : public BlockSink {
 public:
  explicit PosixSink(int fd) : fd_(fd) {
    struct stat st {};
    regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular_ || st.st_size == 0) return;  // nothing to empty
#if KASM51_THREADS
    try {
      emptying_ = std::thread([this] { emptied_ = ::ftruncate(fd_, 0) == 0; });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the file is emptied here.
    }
#endif
    emptied_ = ::ftruncate(fd_, 0) == 0;
  }
  ~PosixSink() override {
    settle();
    ::close(fd_);
  }

  bool settle() override {
#if KASM51_THREADS
    if (emptying_.joinable()) emptying_.join();
#endif
    return emptied_;
  }

  bool write(const char* text, std::size_t size) override {
    if (!settle()) return false;
    while (size != 0) {
      const ssize_t n = ::write(fd_, text, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      text += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  bool regular_ = false;
  bool emptied_ = true;
#if KASM51_THREADS
  std::thread emptying_;
#endif
};
#endif

// An output file written in blocks of 256 KiB. The run hands its text over
// in batches of a few kilobytes, and a file stream would pass each batch
// to the system as a write of its own; a block keeps the system calls of a
// whole listing to a handful. A failed write makes the stream fail (at the
// latest when it is flushed), and every later write fails as well.
class BlockFileBuf : public std::streambuf {
 public:
  static constexpr std::size_t kBlock = 256 * 1024;

  explicit BlockFileBuf(std::unique_ptr<BlockSink> sink)
      : block_(new char[kBlock]), sink_(std::move(sink)) {
    setp(block_.get(), block_.get() + kBlock);
  }
  ~BlockFileBuf() override { drain(); }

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
      // A large text goes to the file at once, without a copy into the block.
      if (size >= kBlock / 4) return put(s, size) ? n : 0;
    }
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }

  int sync() override {
    if (drain() && !sink_->settle()) failed_ = true;
    return failed_ ? -1 : 0;
  }

 private:
  // Writes the waiting bytes to the file; false once a write has failed.
  bool drain() {
    const auto waiting = static_cast<std::size_t>(pptr() - pbase());
    setp(block_.get(), block_.get() + kBlock);
    return put(block_.get(), waiting);
  }

  bool put(const char* s, std::size_t size) {
    if (!failed_ && size != 0 && !sink_->write(s, size)) failed_ = true;
    return !failed_;
  }

  std::unique_ptr<char[]> block_;
  std::unique_ptr<BlockSink> sink_;
  bool failed_ = false;
};

class BlockFileStream : public std::ostream {
 public:
  explicit BlockFileStream(std::unique_ptr<BlockSink> sink) : std::ostream(nullptr), buf_(std::move(sink)) {
    rdbuf(&buf_);
  }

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
#if KASM51_POSIX_FILES
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<BlockFileStream>(std::make_unique<PosixSink>(fd));
#else
  auto sink = std::make_unique<StreamSink>();
  if (!sink->open(name)) {
    *reason = std::strerror(errno ? errno : EACCES);
    return nullptr;
  }
  return std::make_unique<BlockFileStream>(std::move(sink));
#endif
}

bool DiskFiles::same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool DiskFiles::same_output(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Names of files that exist are one file exactly when they lead to one
  // inode. When one exists and nothing is at the end of the other's path,
  // writing the other makes a new file. Only the rest needs the paths
  // resolved, which takes a system call for every directory on the way.
  struct stat sa {}, sb {};
  const bool a_exists = ::stat(a.c_str(), &sa) == 0;
  const bool a_absent = !a_exists && errno == ENOENT;
  const bool b_exists = ::stat(b.c_str(), &sb) == 0;
  const bool b_absent = !b_exists && errno == ENOENT;
  if (a_exists && b_exists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if ((a_exists && b_absent) || (a_absent && b_exists)) return false;
  return write_path(a) == write_path(b);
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

bool MemoryFiles::same_output(const std::string& a, const std::string& b) {
  return a == b || fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

}  // namespace kasm51
