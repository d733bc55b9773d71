// POSIX file access for kasm51-hex.
#include "hex/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/files.h"

namespace kasm51::hex {

namespace {

bool set_reason(std::string& reason, int error) {
  reason = std::strerror(error);
  return false;
}

// Writes all of data to fd, going on after short writes and signals.
bool write_all(int fd, const std::string& data) {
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
int create_temporary(const std::string& name, std::string& temp_name) {
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = dir + "." + base + "." + std::to_string(::getpid()) + "-" +
                std::to_string(attempt) + ".tmp";
    int fd = ::open(temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes data straight into an existing file that is no regular file (a
// terminal, a pipe, /dev/null), which a rename would replace instead.
bool write_in_place(const std::string& name, const std::string& data, std::string& reason) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return set_reason(reason, errno);
  bool written = write_all(fd, data);
  int error = written ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  return written || set_reason(reason, error);
}

// Writes data to the program's own standard output or error, at the
// descriptor's place: what it holds stays, and where it was opened for
// appending, data is appended.
bool write_to_stream(int fd, const std::string& data, std::string& reason) {
  return write_all(fd, data) || set_reason(reason, errno ? errno : EIO);
}

}  // namespace

bool read_file_prefix(const std::string& name, std::size_t limit, std::string& text,
                      std::string& reason) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return set_reason(reason, errno);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return set_reason(reason, EISDIR);
  }
  text.clear();
  char buf[4096];
  while (text.size() < limit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return set_reason(reason, error);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool replace_file(const std::string& name, const std::string& data, std::string& reason) {
  if (const int fd = standard_stream_on_disk(name)) return write_to_stream(fd, data, reason);
  // The file a symbolic link leads to, also one that does not exist yet:
  // the link stays, and its target is written.
  const std::string target = write_target(name);
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && S_ISLNK(old.st_mode))
    return set_reason(reason, ELOOP);  // links that never end in a file
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode))
    return write_in_place(target, data, reason);
  std::string temp_name;
  int fd = create_temporary(target, temp_name);
  if (fd < 0) return set_reason(reason, errno);
  if (exists && S_ISREG(old.st_mode))
    ::fchmod(fd, old.st_mode & 07777);  // a replaced file keeps its permissions
  bool written = write_all(fd, data);
  int error = written ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temp_name.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temp_name.c_str());
    return set_reason(reason, error);
  }
  return true;
}

}  // namespace kasm51::hex
