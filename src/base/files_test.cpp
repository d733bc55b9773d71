// DiskFiles' output streams on the real file system: a created file holds
// exactly what was written, however long the file it replaces, a replaced
// one takes the old file's place once closed, and a write that fails
// makes the stream fail.
#include "base/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace kasm51 {
namespace {

namespace fs = std::filesystem;

class DiskOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "kasm51-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }

  DiskFiles files_;
  fs::path dir_;
};

TEST_F(DiskOutput, HoldsWhatWasWrittenOverALongerOldFile) {
  const std::string name = path("prog.lst");
  for (std::size_t old_size : {0u, 3u, 5u, 100000u, 700000u}) {
    write(name, std::string(old_size, 'o'));
    std::string reason;
    auto out = files_.create(name, &reason);
    ASSERT_TRUE(out) << reason;
    *out << "new";
    out->flush();  // what the printer copy reads back: no old tail
    EXPECT_EQ(read(name), "new") << old_size;
    *out << std::string(300000, 'n');
    out.reset();  // closed without a flush of its own
    EXPECT_EQ(read(name), "new" + std::string(300000, 'n')) << old_size;
  }
}

TEST_F(DiskOutput, ANewFileAndAnEmptyOne) {
  std::string reason;
  auto out = files_.create(path("fresh.obj"), &reason);
  ASSERT_TRUE(out) << reason;
  out.reset();
  EXPECT_TRUE(fs::exists(path("fresh.obj")));
  EXPECT_EQ(read(path("fresh.obj")), "");
}

TEST_F(DiskOutput, AnOldFileNeverWrittenIsEmptied) {
  // As the listing of a run that ends in pass 1: created, flushed, closed.
  const std::string name = path("prog.lst");
  for (std::size_t old_size : {5u, 700000u}) {
    write(name, std::string(old_size, 'o'));
    std::string reason;
    auto out = files_.create(name, &reason);
    ASSERT_TRUE(out) << reason;
    out->flush();
    EXPECT_FALSE(out->fail());
    EXPECT_EQ(read(name), "") << old_size;
    out.reset();
    EXPECT_EQ(read(name), "") << old_size;
  }
}

TEST_F(DiskOutput, AFailedWriteFailsTheStreamWithTheSystemsReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string reason;
  auto out = files_.create("/dev/full", &reason);
  ASSERT_TRUE(out) << reason;
  *out << "text";
  EXPECT_FALSE(flush_output(*out, &reason));
  EXPECT_TRUE(out->fail());
  EXPECT_EQ(reason, "No space left on device");
  reason.clear();
  EXPECT_FALSE(close_output(out, &reason));
  EXPECT_EQ(reason, "No space left on device");
  EXPECT_EQ(out, nullptr);
}

// All of a run's outputs are opened before any old one is emptied: when
// one cannot be, every old file stays as it was and no new one is left.
TEST_F(DiskOutput, AnOutputThatCannotBeOpenedChangesNoOtherFile) {
  write(path("old.obj"), "OLD");
  std::vector<OutputRequest> outputs(3);
  outputs[0].name = path("old.obj");
  outputs[1].name = path("new.err");
  outputs[2].name = path("none/x.lst");
  std::size_t failed = 99;
  std::string reason;
  EXPECT_FALSE(files_.create_all(outputs, &failed, &reason));
  EXPECT_EQ(failed, 2u);
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(read(path("old.obj")), "OLD");
  EXPECT_FALSE(fs::exists(path("new.err")));
  for (const OutputRequest& out : outputs) EXPECT_EQ(out.stream, nullptr);

  outputs.pop_back();
  ASSERT_TRUE(files_.create_all(outputs, &failed, &reason)) << reason;
  for (OutputRequest& out : outputs) EXPECT_TRUE(close_output(out.stream, &reason)) << reason;
  EXPECT_EQ(read(path("old.obj")), "");
  EXPECT_TRUE(fs::exists(path("new.err")));
}

// The listing and the object file take the old file's place in one step
// once closed whole; the error file (in_place) is emptied where it stands
// once every output is open. An output dropped unclosed leaves the old
// file, and no temporary file stays behind either way.
TEST_F(DiskOutput, AReplacedOutputTakesTheOldOnesPlaceOnceClosed) {
  const std::string listing = path("prog.lst"), errors = path("prog.err");
  for (bool closed : {true, false}) {
    write(listing, "OLD");
    write(errors, "OLD ERRORS");
    ::chmod(listing.c_str(), 0640);
    std::vector<OutputRequest> outputs(2);
    outputs[0].name = listing;
    outputs[1].name = errors;
    outputs[1].in_place = true;
    std::size_t failed = 0;
    std::string reason;
    ASSERT_TRUE(files_.create_all(outputs, &failed, &reason)) << reason;
    EXPECT_EQ(read(errors), "");
    *outputs[0].stream << "new" << std::string(300000, 'n');
    outputs[0].stream->flush();
    EXPECT_EQ(read(listing), "OLD");
    if (closed) {
      EXPECT_TRUE(close_output(outputs[0].stream, &reason)) << reason;
      EXPECT_EQ(read(listing), "new" + std::string(300000, 'n'));
      EXPECT_EQ(fs::status(listing).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    } else {
      outputs[0].stream.reset();
      EXPECT_EQ(read(listing), "OLD");
    }
    outputs[1].stream.reset();
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << (closed ? " closed" : " dropped");
  }
}

// A file that exists and may not be written is refused when the outputs
// are opened, as it was when it was written in place.
TEST_F(DiskOutput, AReadOnlyOutputIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  write(path("prog.lst"), "OLD");
  ::chmod(path("prog.lst").c_str(), 0444);
  std::vector<OutputRequest> outputs(1);
  outputs[0].name = path("prog.lst");
  std::size_t failed = 99;
  std::string reason;
  EXPECT_FALSE(files_.create_all(outputs, &failed, &reason));
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(reason, "Permission denied");
  EXPECT_EQ(read(path("prog.lst")), "OLD");
}

// A file the run may write, in a folder where it may make no file beside
// it, is written in place.
TEST_F(DiskOutput, AFileInAFolderClosedToNewFilesIsWrittenInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may make a file in any folder";
  write(path("prog.lst"), "OLD");
  ::chmod(dir_.c_str(), 0555);
  std::vector<OutputRequest> outputs(1);
  outputs[0].name = path("prog.lst");
  std::size_t failed = 99;
  std::string reason;
  const bool made = files_.create_all(outputs, &failed, &reason);
  if (made) {
    *outputs[0].stream << "new";
    EXPECT_TRUE(close_output(outputs[0].stream, &reason)) << reason;
  }
  ::chmod(dir_.c_str(), 0755);
  ASSERT_TRUE(made) << reason;
  EXPECT_EQ(read(path("prog.lst")), "new");
}

// An output made to keep its text hands over exactly what the file holds,
// through the block and through the file.
TEST_F(DiskOutput, AKeptTextIsWhatTheFileHolds) {
  std::vector<OutputRequest> outputs(1);
  outputs[0].name = path("prog.lst");
  outputs[0].keep_text = true;
  std::size_t failed = 0;
  std::string reason, kept;
  std::unique_ptr<KeptText> text;
  ASSERT_TRUE(files_.create_all(outputs, &failed, &reason)) << reason;
  std::ostream& out = *outputs[0].stream;
  out << "kept" << std::string(600000, 'x');
  out << std::string(300000, 'y');
  ASSERT_TRUE(close_output(outputs[0].stream, &reason, &text)) << reason;
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->read(kept, &reason)) << reason;
  EXPECT_EQ(kept, read(path("prog.lst")));
  EXPECT_EQ(kept, "kept" + std::string(600000, 'x') + std::string(300000, 'y'));
}

TEST(StandardStream, TheFileOfTheStandardOutputButNeverDevNull) {
  EXPECT_EQ(standard_stream_on_disk("/dev/null"), 0);
  EXPECT_EQ(standard_stream_on_disk("/nonexistent/x"), 0);
  struct stat out {}, null {};
  if (::fstat(1, &out) != 0 || ::stat("/dev/null", &null) != 0 ||
      (out.st_dev == null.st_dev && out.st_ino == null.st_ino))
    GTEST_SKIP() << "the standard output is /dev/null or closed";
  EXPECT_EQ(standard_stream_on_disk("/dev/stdout"), 1);
  EXPECT_EQ(standard_stream_on_disk("/proc/self/fd/1"), 1);
}

TEST_F(DiskOutput, ADeviceIsWrittenAndNeverCut) {
  if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
  std::string reason;
  auto out = files_.create("/dev/null", &reason);
  ASSERT_TRUE(out) << reason;
  *out << std::string(600000, 'x');
  out->flush();
  EXPECT_FALSE(out->fail());
}

TEST_F(DiskOutput, ADirectoryCannotBeCreated) {
  std::string reason;
  EXPECT_FALSE(files_.create(dir_.string(), &reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace kasm51
