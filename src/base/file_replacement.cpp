// FileReplacement over the POSIX calls.
#include "base/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/files.h"
#include "base/temporary_files.h"

namespace kasm51 {

namespace {

bool set_reason(std::string& reason, int error) {
  reason = std::strerror(error);
  return false;
}

// Writes all of data to fd, going on after short writes and signals.
bool write_all(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Creates a new temporary file beside `name` (same directory, so that a
// rename can replace `name`). Returns its descriptor, or -1 with errno set.
int create_temporary(const std::string& name, bool readable, std::string& temp_name) {
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const int access = readable ? O_RDWR : O_WRONLY;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = dir + "." + base + "." + std::to_string(::getpid()) + "-" +
                std::to_string(attempt) + ".tmp";
    int fd = ::open(temp_name.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool replace_file(const std::string& name, const std::string& data, std::string& reason) {
  FileReplacement file;
  return file.open(name, reason) && file.write(data, reason) && file.commit(reason);
}

FileReplacement::~FileReplacement() {
  if (own_ && fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  forget_temporary(slot_);
}

bool FileReplacement::open(const std::string& name, std::string& reason, bool readable) {
  // The program's own standard output or error: written through its
  // descriptor, at its place (what it holds stays; appended where it was
  // opened for appending).
  if (const int fd = standard_stream_on_disk(name)) {
    fd_ = fd;
    return true;
  }
  // The file a symbolic link leads to, also one that does not exist yet:
  // the link stays, and its target is written.
  target_ = write_target(name);
  struct stat old {};
  if (::lstat(target_.c_str(), &old) == 0 && S_ISLNK(old.st_mode))
    return set_reason(reason, ELOOP);  // links that never end in a file
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  own_ = true;
  if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
    // No regular file (a terminal, a pipe, /dev/null): written straight
    // into, since a rename would replace it.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ >= 0 || set_reason(reason, errno);
  }
  fd_ = create_temporary(target_, readable, temp_);
  if (fd_ < 0) {
    temp_.clear();
    return set_reason(reason, errno);
  }
  slot_ = remember_temporary(temp_);
  if (exists && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);  // a replaced file keeps its permissions
  return true;
}

bool FileReplacement::write(std::string_view data, std::string& reason) {
  if (fd_ < 0) return set_reason(reason, EBADF);
  return write_all(fd_, data) || set_reason(reason, errno ? errno : EIO);
}

bool FileReplacement::commit(std::string& reason) {
  if (fd_ < 0) return set_reason(reason, EBADF);
  int error = 0;
  if (own_ && ::close(fd_) != 0) error = errno;
  fd_ = -1;
  if (error == 0 && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) return set_reason(reason, error);  // (the destructor removes the temporary)
  temp_.clear();
  forget_temporary(slot_);
  slot_ = -1;
  return true;
}

}  // namespace kasm51
