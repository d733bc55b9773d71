// The file system as the run sees it: open a file for reading, create one
// for writing, tell whether two names are one file, or would be once
// written. DiskFiles binds it to the real files; MemoryFiles keeps every
// file in memory for tests.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

namespace kasm51 {

class Files {
 public:
  virtual ~Files() = default;

  // Opens an existing file for reading. On failure returns null and puts
  // the system's reason ("No such file or directory") in *reason.
  virtual std::unique_ptr<std::istream> open_read(const std::string& name,
                                                  std::string* reason) = 0;

  // Creates a file for writing, emptying one that exists. On failure
  // returns null and puts the reason in *reason.
  virtual std::unique_ptr<std::ostream> create(const std::string& name,
                                               std::string* reason) = 0;

  // True when both names exist and are the same file.
  virtual bool same_file(const std::string& a, const std::string& b) = 0;

  // True when writing to `a` and writing to `b` would change one file,
  // whether it exists yet or not: the same name, or two names of one
  // file. Two outputs of a run must never be one file.
  virtual bool same_output(const std::string& a, const std::string& b) {
    return a == b || same_file(a, b);
  }
};

class DiskFiles : public Files {
 public:
  std::unique_ptr<std::istream> open_read(const std::string& name,
                                          std::string* reason) override;
  std::unique_ptr<std::ostream> create(const std::string& name,
                                       std::string* reason) override;
  bool same_file(const std::string& a, const std::string& b) override;
  // Also the same path once "." and ".." and every symbolic link are
  // resolved, a link to a file not yet created included, or one file
  // through a hard link.
  bool same_output(const std::string& a, const std::string& b) override;
};

// Files held in memory by name. A created file's text is visible in
// `contents` as it is written. Names in `unwritable` cannot be created.
// Two names are one file when they are equal once "." and ".." are
// resolved ("prog.lst", "./prog.lst", "x/../prog.lst").
class MemoryFiles : public Files {
 public:
  std::map<std::string, std::string> contents;
  std::map<std::string, std::string> unwritable;  // name -> reason

  std::unique_ptr<std::istream> open_read(const std::string& name,
                                          std::string* reason) override;
  std::unique_ptr<std::ostream> create(const std::string& name,
                                       std::string* reason) override;
  bool same_file(const std::string& a, const std::string& b) override;
  bool same_output(const std::string& a, const std::string& b) override;
};

}  // namespace kasm51
