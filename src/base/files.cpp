// DiskFiles over the real file system, MemoryFiles over a map of texts.
#include "base/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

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
  auto out = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
  if (!out->is_open()) {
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

bool DiskFiles::same_output(const std::string& a, const std::string& b) {
  return a == b || write_path(a) == write_path(b) || same_file(a, b);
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
