// Replacing a file's contents in one step: the new contents go to a
// temporary file in the same directory, which is renamed over the target
// once it is written and closed. kasm51-hex's output, kasm51-sim's serial
// output and kasm51's listing and object file (DiskFiles) are written so.
// The temporary file is entered in base/temporary_files.h while it exists,
// so that a signal that ends the program removes it. Failures come back as
// the system's reason.
#pragma once

#include <string>
#include <string_view>

namespace kasm51 {

// Makes `data` the contents of the file `name`: writes it to a new file
// beside it and renames that over `name`, so that `name` is either left as
// it was or holds all of `data`, never a part. A new file gets the usual
// permissions (0666 less the umask), a replaced one keeps its own. A
// symbolic link is followed, also one whose target does not exist yet:
// its target is written and the link stays. An existing file that is no
// regular file (a pipe, a terminal, /dev/null) is written directly, never
// replaced. The program's own standard output or error (/dev/stdout, or
// the file it was opened on) is written through its descriptor, after what
// it holds (at its end when it was opened for appending). Returns false
// and the reason on failure, and then leaves no temporary file behind.
bool replace_file(const std::string& name, const std::string& data, std::string& reason);

// The same, with the new contents written in parts as they come (a
// simulator's serial output, a listing): open() decides where they go,
// write() puts each part there, and commit() renames the new file over
// `name`. A file that is replaced (a regular one, or none yet) keeps its
// old contents until then; a pipe, a terminal, a device or the program's
// own output receives each part as it is written. Left without commit(),
// it removes its temporary file. Each call returns false with the reason
// on failure.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // With `readable`, a temporary file is opened for reading too, so that
  // what was written can be read back through descriptor().
  bool open(const std::string& name, std::string& reason, bool readable = false);
  bool write(std::string_view data, std::string& reason);
  bool commit(std::string& reason);

  // The descriptor written to (-1 before open() and after commit()).
  int descriptor() const { return fd_; }
  // True when the parts go to a temporary file, which commit() renames.
  bool replaces() const { return !temp_.empty(); }

 private:
  int fd_ = -1;
  bool own_ = false;       // fd_ was opened here, not the program's own stream
  std::string temp_;       // the temporary file renamed over target_; empty when written in place
  std::string target_;
  int slot_ = -1;          // temp_'s slot in base/temporary_files.h
};

}  // namespace kasm51
