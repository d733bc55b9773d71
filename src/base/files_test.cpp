// DiskFiles' output streams on the real file system: a created file holds
// exactly what was written, however long the file it replaces, and a write
// that fails makes the stream fail.
#include "base/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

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

TEST_F(DiskOutput, AFailedWriteFailsTheStream) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string reason;
  auto out = files_.create("/dev/full", &reason);
  ASSERT_TRUE(out) << reason;
  *out << "text";
  out->flush();
  EXPECT_TRUE(out->fail());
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
