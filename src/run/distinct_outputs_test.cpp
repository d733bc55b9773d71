// Whole runs on the real file system whose outputs are one file: by one
// name, by "." and "..", through a directory link, a hard link, or a
// symbolic link (also one to an output that does not exist yet). Each is
// refused before any file is created or emptied.
#include "run/distinct_outputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/files.h"
#include "base/printer.h"
#include "run/run.h"

namespace kasm51 {
namespace {

namespace fs = std::filesystem;

// The files of a directory and their contents, links shown as "-> target".
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      files[name] = text.str();
    }
  }
  return files;
}

class DistinctOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kasm51-outputs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    std::ofstream("p.asm") << "nop\n";
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  // Runs kasm51 on the real files of the directory.
  int run(const std::vector<std::string>& args) {
    DiskFiles files;
    MemoryPrinter printer;
    std::istringstream in("n");
    console_.str("");
    diag_.str("");
    AsmState s(AsmIo{&console_, &in, &diag_, &files, &printer});
    return run_assembly(s, args);
  }

  fs::path dir_, old_dir_;
  std::ostringstream console_, diag_;
};

TEST_F(DistinctOutputs, TheListingNamedAsTheErrorFileIsRefused) {
  EXPECT_EQ(run({"p.asm", "p.err"}), 1);
  EXPECT_EQ(diag_.str(),
            "kasm51: the error file 'p.err' and the listing file 'p.err' are one file; "
            "refusing to write either\n");
  EXPECT_EQ(console_.str().find("pass 1"), std::string::npos);
  EXPECT_EQ(snapshot(dir_), (std::map<std::string, std::string>{{"p.asm", "nop\n"}}));
}

TEST_F(DistinctOutputs, EveryWayOfNamingOneFileTwiceIsRefused) {
  fs::create_directory("sub");
  std::ofstream("old.lst") << "old listing\n";
  fs::create_hard_link("old.lst", "hard.obj");
  fs::create_symlink("old.lst", "soft.obj");
  fs::create_symlink("new.lst", "ahead.obj");    // its target is yet to be written
  fs::create_symlink("sub/../p.err", "err.lst");  // the error file, not yet written
  fs::create_symlink("..", "sub/up");             // a directory link
  fs::create_symlink("chain1.obj", "chain2.obj");
  fs::create_symlink("new.lst", "chain1.obj");
  const std::map<std::string, std::string> before = snapshot(dir_);

  struct Case {
    std::vector<std::string> args;
    const char* first;   // the names the message gives
    const char* second;
  };
  const Case cases[] = {
      {{"p.asm", "out.lst", "out.lst"}, "object file 'out.lst'", "listing file 'out.lst'"},
      {{"p.asm", "p.lst", "./p.err"}, "object file './p.err'", "error file 'p.err'"},
      {{"p.asm", "sub/../x.lst", "x.lst"}, "object file 'x.lst'", "listing file 'sub/../x.lst'"},
      {{"p.asm", "sub/up/x.lst", "x.lst"}, "object file 'x.lst'", "listing file 'sub/up/x.lst'"},
      {{"p.asm", (dir_ / "x.lst").string(), "x.lst"}, "object file 'x.lst'", "listing file '"},
      {{"p.asm", "old.lst", "hard.obj"}, "object file 'hard.obj'", "listing file 'old.lst'"},
      {{"p.asm", "old.lst", "soft.obj"}, "object file 'soft.obj'", "listing file 'old.lst'"},
      {{"p.asm", "new.lst", "ahead.obj"}, "object file 'ahead.obj'", "listing file 'new.lst'"},
      {{"p.asm", "new.lst", "chain2.obj"}, "object file 'chain2.obj'", "listing file 'new.lst'"},
      {{"p.asm", "err.lst"}, "error file 'p.err'", "listing file 'err.lst'"},
      {{"p.asm", "err.lst", "q.obj"}, "error file 'p.err'", "listing file 'err.lst'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : ""));
    EXPECT_EQ(run(c.args), 1);
    const std::string diag = diag_.str();
    EXPECT_EQ(diag.find("kasm51: the "), 0u) << diag;
    EXPECT_NE(diag.find(c.first), std::string::npos) << diag;
    EXPECT_NE(diag.find(c.second), std::string::npos) << diag;
    EXPECT_EQ(diag.find('\n'), diag.size() - 1) << diag;
    EXPECT_EQ(snapshot(dir_), before);
  }
}

TEST_F(DistinctOutputs, DistinctFilesStillAssemble) {
  // A link to a file that is no output, and outputs in a linked directory.
  std::ofstream("other") << "x";
  fs::create_symlink("other", "to_other.obj");
  fs::create_directory("sub");
  fs::create_symlink("sub", "linked");
  EXPECT_EQ(run({"p.asm", "linked/p.lst", "to_other.obj"}), 0) << diag_.str();
  EXPECT_EQ(diag_.str(), "");
  EXPECT_EQ(snapshot(dir_).at("other"), "00000001" "00");
  EXPECT_EQ(snapshot(dir_).at("sub/p.lst"), "0000  00         nop\n     INCLUDE IN HASHTAB:\n");
}

}  // namespace
}  // namespace kasm51
