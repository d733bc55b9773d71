// POSIX file access for kasm51-hex.
#include "hex/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kasm51::hex {

namespace {

bool set_reason(std::string& reason, int error) {
  reason = std::strerror(error);
  return false;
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

}  // namespace kasm51::hex
