// The file system as the run sees it: open a file for reading, create one
// for writing, tell whether two names are one file, or would be once
// written. DiskFiles binds it to the real files; MemoryFiles keeps every
// file in memory for tests.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kasm51 {

// One output of a run for Files::create_all: its name, whether what is
// written to it can be had back once it is closed (close_output hands it
// over as a KeptText), the stream once it is made, and whether it is
// written where it stands (emptied once every output is open) rather
// than replaced in one step when it is closed (DiskFiles).
struct OutputRequest {
  std::string name;
  bool keep_text = false;
  std::unique_ptr<std::ostream> stream;
  bool in_place = false;
};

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

  // Opens or creates every output for writing, and only once all of them
  // are open empties those that held something: when one cannot be opened,
  // no file that existed is changed. Returns false then, with the index of
  // that output in *failed and the reason in *reason; the others are
  // closed again, and a file it created for them is removed. This one
  // creates them in turn; DiskFiles writes an output that is not
  // in_place to a file beside it, renamed into its place when it is
  // closed and sound (close_output).
  virtual bool create_all(std::vector<OutputRequest>& outputs, std::size_t* failed,
                          std::string* reason);

  // True when both names exist and are the same file.
  virtual bool same_file(const std::string& a, const std::string& b) = 0;

  // 1 or 2 when writing to `name` would write to the program's own
  // standard output or standard error (/dev/stdout, /proc/self/fd/1, or
  // the file either was opened on), 0 otherwise. /dev/null is never one.
  virtual int standard_stream(const std::string& /*name*/) { return 0; }

  // True when writing to `a` and writing to `b` would change one file,
  // whether it exists yet or not: the same name, or two names of one
  // file. Two outputs of a run must never be one file.
  virtual bool same_output(const std::string& a, const std::string& b) {
    return a == b || same_file(a, b);
  }
};

// The files on disk. An output of create_all that is not in_place and is
// a regular file, or none yet, is written to a temporary file beside it
// (base/file_replacement.h) which close_output renames over it once every
// write and the close succeeded: the file holds the old text or the whole
// new one, never a part nor a mix of two runs at once; an output dropped
// unclosed, or that failed, leaves the old file. A pipe, a device or a
// terminal is written where it stands; a file that exists must be one the
// run may write (a read-only listing is refused, as before), and one in a
// folder where no file can be made beside it is written in place. An
// in_place output and create() write the file itself, as its old text is
// emptied.
class DiskFiles : public Files {
 public:
  std::unique_ptr<std::istream> open_read(const std::string& name,
                                          std::string* reason) override;
  std::unique_ptr<std::ostream> create(const std::string& name,
                                       std::string* reason) override;
  bool create_all(std::vector<OutputRequest>& outputs, std::size_t* failed,
                  std::string* reason) override;
  bool same_file(const std::string& a, const std::string& b) override;
  int standard_stream(const std::string& name) override;
  // Also the same path once "." and ".." and every symbolic link are
  // resolved, a link to a file not yet created included, or one file
  // through a hard link.
  bool same_output(const std::string& a, const std::string& b) override;
};

// Files held in memory by name. A created file's text is visible in
// `contents` as it is written (and a KeptText of it reads it there, while
// the MemoryFiles lives). Names in `unwritable` cannot be created.
// Two names are one file when they are equal once "." and ".." are
// resolved ("prog.lst", "./prog.lst", "x/../prog.lst").
// Names in `failing` are created, but every write to them fails with the
// reason given; names in `standard` are the program's standard output (1)
// or standard error (2).
class MemoryFiles : public Files {
 public:
  std::map<std::string, std::string> contents;
  std::map<std::string, std::string> unwritable;  // name -> reason
  std::map<std::string, std::string> failing;     // name -> reason
  std::map<std::string, int> standard;

  std::unique_ptr<std::istream> open_read(const std::string& name,
                                          std::string* reason) override;
  std::unique_ptr<std::ostream> create(const std::string& name,
                                       std::string* reason) override;
  bool create_all(std::vector<OutputRequest>& outputs, std::size_t* failed,
                  std::string* reason) override;
  bool same_file(const std::string& a, const std::string& b) override;
  bool same_output(const std::string& a, const std::string& b) override;
  int standard_stream(const std::string& name) override;
};

// The text that was written to an output made with keep_text, after it
// was closed: read back from the file through the descriptor it was
// written with (a regular file; never opened again by its name), or kept
// in memory as it was written (a pipe, a device).
class KeptText {
 public:
  virtual ~KeptText() = default;
  // The text; false, with the system's reason, when it cannot be read.
  virtual bool read(std::string& text, std::string* reason) = 0;
};

// Writes out what an output holds and closes it: true when every write
// and the close succeeded, otherwise false with the reason in *reason (the
// system's, where the stream knows it). When `kept` is given, it receives
// the text of an output made with keep_text, and null otherwise. `out` is
// null afterwards.
bool close_output(std::unique_ptr<std::ostream>& out, std::string* reason,
                  std::unique_ptr<KeptText>* kept = nullptr);

// Writes out what an output holds, keeping it open: false, with the
// reason, when a write has failed so far.
bool flush_output(std::ostream& out, std::string* reason);

// True when both names exist and are the same file (links followed).
bool same_file_on_disk(const std::string& a, const std::string& b);

// 1 or 2 when the file `name` is the one the program's standard output or
// standard error writes to, 0 when not or when it is /dev/null.
int standard_stream_on_disk(const std::string& name);

// The file that writing to `name` creates or changes, as an absolute path:
// every symbolic link followed, a last one whose target does not exist yet
// included, and "." and ".." resolved.
std::string write_target(const std::string& name);

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens takes the place of standard input,
// output or error. It is opened the other way round (output and error for
// reading, input for writing), so that writing to a closed output still
// fails (EBADF) and the program says so. Every program calls it first.
void ensure_standard_streams();

// Keeps watch over a stream of the program's own (std::cout) while it
// lives: the stream's text passes through unchanged, and the system's
// reason of the first write that failed is kept, which the stream itself
// forgets. written() writes out what is waiting and tells whether every
// write succeeded.
class StreamCheck {
 public:
  explicit StreamCheck(std::ostream& stream);
  ~StreamCheck();
  StreamCheck(const StreamCheck&) = delete;
  StreamCheck& operator=(const StreamCheck&) = delete;

  // True when every write so far succeeded; else false with the reason.
  bool written(std::string* reason);

 private:
  class Buf;
  std::ostream& stream_;
  std::unique_ptr<Buf> buf_;
};

}  // namespace kasm51
