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

#include "base/string_sink.h"
#if KASM51_POSIX_FILES
#include "base/file_replacement.h"
#endif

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
  // Closes the file; false when that failed or the file was never sound.
  virtual bool close() { return true; }
  // The system's error number of the first failure, or 0.
  int error() const { return error_; }
  // Makes the file hold what was written so far (for a reader of the
  // file); false when it cannot.
  virtual bool settle() { return true; }
  // Closes the file but keeps a way to read its first `size` bytes back:
  // null when the file cannot be read (then close() closes it).
  virtual std::unique_ptr<KeptText> close_for_reading(uint64_t /*size*/) { return nullptr; }

 protected:
  // Notes the error of a failure (errno, or EIO when the call set none);
  // returns false.
  bool failed(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    return false;
  }

 private:
  int error_ = 0;
};

// The text of an output held in memory.
class TextKept : public KeptText {
 public:
  explicit TextKept(std::string text) : text_(std::move(text)) {}
  bool read(std::string& text, std::string*) override {
    text = std::move(text_);
    return true;
  }

 private:
  std::string text_;
};

#if KASM51_POSIX_FILES
// A file read with read(2). A failed read makes the stream bad (the error
// is thrown from here, which the stream catches, errno kept), where a file
// stream of some libraries would take it for the end of the file.
class PosixReadBuf : public std::streambuf {
 public:
  explicit PosixReadBuf(int fd) : fd_(fd) {}
  ~PosixReadBuf() override { ::close(fd_); }

 protected:
  int_type underflow() override {
    const std::size_t n = read_some(block_, sizeof block_);
    if (n == 0) return traits_type::eof();
    setg(block_, block_, block_ + n);
    return traits_type::to_int_type(block_[0]);
  }

  // A long read goes straight into its place.
  std::streamsize xsgetn(char* s, std::streamsize count) override {
    auto want = static_cast<std::size_t>(count);
    std::size_t done = std::min(want, static_cast<std::size_t>(egptr() - gptr()));
    if (done != 0) {
      std::memcpy(s, gptr(), done);
      gbump(static_cast<int>(done));
    }
    while (done < want) {
      const std::size_t n = read_some(s + done, want - done);
      if (n == 0) break;
      done += n;
    }
    return static_cast<std::streamsize>(done);
  }

  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
    const off_type buffered = egptr() - gptr();
    if (dir == std::ios::cur) off -= buffered;
    const int whence = dir == std::ios::beg ? SEEK_SET : dir == std::ios::cur ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
    if (at < 0) return pos_type(off_type(-1));
    setg(block_, block_, block_);
    return pos_type(static_cast<off_type>(at));
  }
  pos_type seekpos(pos_type pos, std::ios::openmode which) override {
    return seekoff(off_type(pos), std::ios::beg, which);
  }

 private:
  std::size_t read_some(char* to, std::size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd_, to, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      const int error = errno;
      std::system_error fault(error, std::generic_category());
      errno = error;
      throw fault;
    }
  }

  int fd_;
  char block_[1 << 16];
};

class PosixReadStream : public std::istream {
 public:
  explicit PosixReadStream(int fd) : std::istream(nullptr), buf_(fd) { rdbuf(&buf_); }

 private:
  PosixReadBuf buf_;
};
#endif

// The text of a memory file, read when it is asked for.
class MemoryKept : public KeptText {
 public:
  explicit MemoryKept(const std::string& text) : text_(text) {}
  bool read(std::string& text, std::string*) override {
    text = text_;
    return true;
  }

 private:
  const std::string& text_;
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
    errno = 0;
    return file_.sputn(text, n) == n || failed(errno);
  }
  bool close() override {
    errno = 0;
    return (file_.close() != nullptr || failed(errno)) && error() == 0;
  }

 private:
  std::filebuf file_;
};

#if KASM51_POSIX_FILES
// A file written with write(2). An old file of that name is emptied before
// anything is written to it, as a file stream empties it when opening it:
// a run that is stopped part-way leaves the old file or a short new one,
// never the new text followed by the tail of the one it replaced. That is
// done by empty(), once every output of the run is open, so that a run
// that cannot open one of them leaves every old file as it was. (Emptying
// even a long listing takes the file system a few microseconds.)
class PosixSink : public BlockSink {
 public:
  explicit PosixSink(int fd) : fd_(fd) {
    struct stat st {};
    regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    holds_text_ = regular_ && st.st_size != 0;
  }
  ~PosixSink() override { close(); }

  std::unique_ptr<KeptText> close_for_reading(uint64_t size) override;

  // Whether the file can be read back: a regular file open for reading.
  bool readable() const {
    const int flags = ::fcntl(fd_, F_GETFL);
    return regular_ && flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
  }

  // Empties the file, if it holds anything; a failure is the first write's.
  void empty() {
    if (holds_text_) empty_error_ = ::ftruncate(fd_, 0) == 0 ? 0 : errno;
  }

  bool close() override {
    if (fd_ < 0) return error() == 0;
    settle();
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) failed(errno);
    return error() == 0;
  }

  bool settle() override { return empty_error_ == 0 || failed(empty_error_); }

  bool write(const char* text, std::size_t size) override {
    if (!settle()) return false;
    while (size != 0) {
      const ssize_t n = ::write(fd_, text, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failed(errno);
      if (n == 0) return failed(EIO);
      text += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  bool regular_ = false;
  bool holds_text_ = false;
  int empty_error_ = 0;
};

// An output's text read back through a descriptor of its own (a duplicate
// of the one it was written with).
class FileKept : public KeptText {
 public:
  FileKept(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileKept() override { ::close(fd_); }
  bool read(std::string& text, std::string* reason) override {
    text.resize(static_cast<std::size_t>(size_));
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::pread(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *reason = std::strerror(errno);
        return false;
      }
      if (n == 0) break;  // cut short meanwhile
      done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

std::unique_ptr<KeptText> PosixSink::close_for_reading(uint64_t size) {
  if (!readable()) return nullptr;
  const int reader = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (reader < 0) return nullptr;
  close();
  return std::make_unique<FileKept>(reader, size);
}

// An output written to a temporary file beside it and renamed into its
// place by close(), once every write succeeded (FileReplacement); left
// unclosed, or after a failed write, the temporary file is removed and the
// old file stays. A pipe, a device or a terminal is written in place.
class ReplacingSink : public BlockSink {
 public:
  // `readable`: the temporary file was opened for reading too.
  ReplacingSink(std::unique_ptr<FileReplacement> file, bool readable)
      : file_(std::move(file)), readable_(readable && file_->replaces()) {}

  bool readable() const { return readable_; }

  bool write(const char* text, std::size_t size) override {
    std::string reason;
    errno = 0;
    return file_->write(std::string_view(text, size), reason) || failed(errno);
  }

  bool close() override {
    if (!file_) return error() == 0;
    std::unique_ptr<FileReplacement> file = std::move(file_);
    if (error() != 0) return false;  // the old file stays
    std::string reason;
    errno = 0;
    return file->commit(reason) || failed(errno);
  }

  std::unique_ptr<KeptText> close_for_reading(uint64_t size) override {
    if (!readable_ || !file_) return nullptr;
    const int reader = ::fcntl(file_->descriptor(), F_DUPFD_CLOEXEC, 0);
    if (reader < 0) return nullptr;
    close();
    return std::make_unique<FileKept>(reader, size);
  }

 private:
  std::unique_ptr<FileReplacement> file_;
  bool readable_;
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

  // `keep_text`: what is written can be had back once it is closed. A
  // file that can be read back (a regular one, opened for reading too) is
  // read then; for any other a copy is kept as it is written.
  BlockFileBuf(std::unique_ptr<BlockSink> sink, bool keep_text, bool readable)
      : block_(new char[kBlock]), sink_(std::move(sink)), keep_text_(keep_text),
        copying_(keep_text && !readable) {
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

 public:
  // Writes what is waiting and closes the file; false, with the system's
  // reason, when a write or the close failed. The text of a file made to
  // keep it goes to *kept.
  bool close(std::string* reason, std::unique_ptr<KeptText>* kept) {
    drain();
    std::unique_ptr<KeptText> text;
    if (keep_text_) text = copying_ ? std::make_unique<TextKept>(std::move(kept_)) : sink_->close_for_reading(passed_);
    const bool closed = sink_->close();
    if (!closed || failed_) {
      const int error = sink_->error();
      *reason = std::strerror(error != 0 ? error : EIO);
    }
    if (kept) *kept = std::move(text);
    return closed && !failed_;
  }

  // Writes what is waiting; false, with the reason, once a write failed.
  bool check(std::string* reason) {
    if (sync() == 0) return true;
    const int error = sink_->error();
    *reason = std::strerror(error != 0 ? error : EIO);
    return false;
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
    if (failed_) return false;
    passed_ += size;
    if (copying_) kept_.append(s, size);
    return true;
  }

  std::unique_ptr<char[]> block_;
  std::unique_ptr<BlockSink> sink_;
  uint64_t passed_ = 0;  // bytes handed to the sink
  bool failed_ = false;
  bool keep_text_;
  bool copying_;
  std::string kept_;  // what was handed to the sink, when copying_
};

// What close_output and flush_output need of the outputs made here.
class OutputFile {
 public:
  virtual bool close(std::string* reason, std::unique_ptr<KeptText>* kept) = 0;
  virtual bool check(std::string* reason) = 0;

 protected:
  ~OutputFile() = default;
};

class BlockFileStream : public std::ostream, public OutputFile {
 public:
  explicit BlockFileStream(std::unique_ptr<BlockSink> sink, bool keep_text = false,
                           bool readable = false)
      : std::ostream(nullptr), buf_(std::move(sink), keep_text, readable) {
    rdbuf(&buf_);
  }

  bool close(std::string* reason, std::unique_ptr<KeptText>* kept) override {
    const bool ok = buf_.close(reason, kept) && !fail();
    if (!ok && reason->empty()) *reason = std::strerror(EIO);
    setstate(std::ios::badbit);  // nothing more goes to a closed file
    return ok;
  }
  bool check(std::string* reason) override {
    if (buf_.check(reason) && !fail()) return true;
    if (reason->empty()) *reason = std::strerror(EIO);
    setstate(std::ios::badbit);
    return false;
  }

 private:
  BlockFileBuf buf_;
};

// Takes no character: every write to it fails.
class FailingBuf : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// A file of MemoryFiles: its text is the map's, and a failing one fails
// every write.
class MemoryFileStream : public StringSinkStream, public OutputFile {
 public:
  MemoryFileStream(std::string& text, std::string failure)
      : StringSinkStream(text), text_(text), failure_(std::move(failure)) {
    if (!failure_.empty()) rdbuf(&failing_);
  }
  bool close(std::string* reason, std::unique_ptr<KeptText>* kept) override {
    if (kept) *kept = std::make_unique<MemoryKept>(text_);
    return check(reason);
  }
  bool check(std::string* reason) override {
    if (!fail()) return true;
    *reason = failure_.empty() ? std::strerror(EIO) : failure_;
    return false;
  }

 private:
  std::string& text_;
  std::string failure_;
  FailingBuf failing_;
};

#if KASM51_POSIX_FILES
// Opens `name` for writing without changing it: an existing file as it
// is, a missing one created (*created then tells so). With `readable`, a
// regular file is opened for reading too where it may be. Returns the
// descriptor, or -1 with errno set.
int open_output(const std::string& name, bool readable, bool* created) {
  *created = false;
  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  // Only a regular file, or one yet to be made, is opened for reading: a
  // named pipe opened so would never wait for its reader.
  const int access = readable && (!exists || S_ISREG(st.st_mode)) ? O_RDWR : O_WRONLY;
  int fd = ::open(name.c_str(), access | O_CLOEXEC);
  if (fd < 0 && access == O_RDWR && errno == EACCES) fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  const int made = ::open(name.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (made >= 0) {
    *created = true;
    return made;
  }
  if (errno != EEXIST) return -1;
  // Made meanwhile, or a symbolic link whose target does not exist yet,
  // which is created as writing to the link would create it.
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

// Whether an output that is replaced may be written, as opening it in
// place would tell: a regular file or a directory that exists is opened
// for writing (and closed, unchanged), so that a read-only file or a
// directory is refused with the system's reason before anything is
// written. Anything else (a pipe, a device) is opened by the replacement.
// *existing tells whether it is a regular file that may be written.
bool may_write(const std::string& name, std::string* reason, bool* existing) {
  struct stat st {};
  *existing = false;
  if (::stat(name.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return true;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  ::close(fd);
  *existing = S_ISREG(st.st_mode);
  return true;
}
#endif

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool Files::create_all(std::vector<OutputRequest>& outputs, std::size_t* failed,
                       std::string* reason) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    outputs[i].stream = create(outputs[i].name, reason);
    if (!outputs[i].stream) {
      *failed = i;
      for (OutputRequest& out : outputs) out.stream.reset();
      return false;
    }
  }
  return true;
}

bool DiskFiles::create_all(std::vector<OutputRequest>& outputs, std::size_t* failed,
                           std::string* reason) {
#if KASM51_POSIX_FILES
  // Each output as it is opened: a descriptor written in place, or a
  // replacement.
  struct Opened {
    int fd = -1;
    bool created = false;
    std::unique_ptr<FileReplacement> replacement;
  };
  std::vector<Opened> opened;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    Opened out;
    bool ok;
    bool in_place = outputs[i].in_place;
    if (!in_place) {
      out.replacement = std::make_unique<FileReplacement>();
      bool existing = false;
      ok = may_write(outputs[i].name, reason, &existing) &&
           out.replacement->open(outputs[i].name, *reason, outputs[i].keep_text);
      // A file the run may write in a folder where it may make no file
      // beside it: written in place, as before.
      in_place = !ok && existing;
      if (in_place) out.replacement.reset();
    }
    if (in_place) {
      out.fd = open_output(outputs[i].name, outputs[i].keep_text, &out.created);
      ok = out.fd >= 0;
      if (!ok) *reason = std::strerror(errno);
    }
    if (!ok) {
      *failed = i;
      for (std::size_t j = 0; j < opened.size(); ++j) {
        if (opened[j].fd < 0) continue;  // a replacement removes its temporary file
        ::close(opened[j].fd);
        if (opened[j].created) ::unlink(outputs[j].name.c_str());
      }
      return false;
    }
    opened.push_back(std::move(out));
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    std::unique_ptr<BlockSink> sink;
    bool readable;
    if (opened[i].replacement) {
      auto replacing = std::make_unique<ReplacingSink>(std::move(opened[i].replacement), outputs[i].keep_text);
      readable = replacing->readable();
      sink = std::move(replacing);
    } else {
      auto posix = std::make_unique<PosixSink>(opened[i].fd);
      posix->empty();
      readable = posix->readable();
      sink = std::move(posix);
    }
    outputs[i].stream = std::make_unique<BlockFileStream>(std::move(sink), outputs[i].keep_text, readable);
  }
  return true;
#else
  return Files::create_all(outputs, failed, reason);
#endif
}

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
#if KASM51_POSIX_FILES
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixReadStream>(fd);
#else
  auto in = std::make_unique<std::ifstream>(name, std::ios::binary);
  if (!in->is_open()) {
    *reason = std::strerror(errno ? errno : EACCES);
    return nullptr;
  }
  return in;
#endif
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
  auto sink = std::make_unique<PosixSink>(fd);
  sink->empty();
  return std::make_unique<BlockFileStream>(std::move(sink));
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
  return same_file_on_disk(a, b);
}

int DiskFiles::standard_stream(const std::string& name) { return standard_stream_on_disk(name); }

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
  if (a_exists && b_exists) return same_inode(sa, sb);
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
  auto fails = failing.find(name);
  return std::make_unique<MemoryFileStream>(text,
                                            fails == failing.end() ? std::string() : fails->second);
}

bool MemoryFiles::create_all(std::vector<OutputRequest>& outputs, std::size_t* failed,
                             std::string* reason) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    auto bad = unwritable.find(outputs[i].name);
    if (bad == unwritable.end()) continue;
    *failed = i;
    *reason = bad->second;
    return false;
  }
  return Files::create_all(outputs, failed, reason);
}

int MemoryFiles::standard_stream(const std::string& name) {
  auto it = standard.find(name);
  return it == standard.end() ? 0 : it->second;
}

bool MemoryFiles::same_file(const std::string& a, const std::string& b) {
  return a == b && contents.count(a) != 0;
}

bool MemoryFiles::same_output(const std::string& a, const std::string& b) {
  return a == b || fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

bool close_output(std::unique_ptr<std::ostream>& out, std::string* reason,
                  std::unique_ptr<KeptText>* kept) {
  if (kept) kept->reset();
  if (!out) return true;
  bool ok;
  if (auto* file = dynamic_cast<OutputFile*>(out.get())) {
    ok = file->close(reason, kept);
  } else {
    out->flush();
    ok = !out->fail();
    if (!ok) *reason = std::strerror(EIO);
  }
  out.reset();
  return ok;
}

bool flush_output(std::ostream& out, std::string* reason) {
  if (auto* file = dynamic_cast<OutputFile*>(&out)) return file->check(reason);
  out.flush();
  if (!out.fail()) return true;
  *reason = std::strerror(EIO);
  return false;
}

bool same_file_on_disk(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return same_inode(sa, sb);
}

int standard_stream_on_disk(const std::string& name) {
#if KASM51_POSIX_FILES
  struct stat st {}, null {};
  if (::stat(name.c_str(), &st) != 0) return 0;
  if (::stat("/dev/null", &null) == 0 && same_inode(st, null)) return 0;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (::fstat(fd, &stream) == 0 && same_inode(st, stream)) return fd;
  }
#else
  (void)name;
#endif
  return 0;
}

std::string write_target(const std::string& name) { return write_path(name).string(); }

void ensure_standard_streams() {
#if KASM51_POSIX_FILES
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, which is this one: those below are open.
    // The other way round, so that a write to a closed output still fails.
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
#endif
}

// Passes every write on to the stream's own buffer, keeping the reason of
// the first that failed.
class StreamCheck::Buf : public std::streambuf {
 public:
  explicit Buf(std::streambuf* to) : to_(to) {}
  std::streambuf* to() const { return to_; }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    errno = 0;
    const int_type put = to_->sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(put, traits_type::eof())) note();
    return put;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    errno = 0;
    const std::streamsize put = to_->sputn(s, n);
    if (put != n) note();
    return put;
  }
  int sync() override {
    errno = 0;
    const int done = to_->pubsync();
    if (done != 0) note();
    return done;
  }

 private:
  void note() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }

  std::streambuf* to_;
  int error_ = 0;
};

StreamCheck::StreamCheck(std::ostream& stream)
    : stream_(stream), buf_(std::make_unique<Buf>(stream.rdbuf())) {
  stream_.rdbuf(buf_.get());
}

StreamCheck::~StreamCheck() {
  stream_.flush();
  stream_.rdbuf(buf_->to());
}

bool StreamCheck::written(std::string* reason) {
  stream_.flush();
  if (buf_->error() == 0 && !stream_.fail()) return true;
  *reason = std::strerror(buf_->error() != 0 ? buf_->error() : EIO);
  return false;
}

}  // namespace kasm51
