// Whole runs of kasm51-hex over files in a fresh directory.
#include "hex/hex_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace kasm51::hex {
namespace {

namespace fs = std::filesystem;

class HexCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "kasm51-hex-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }

  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }

  // Runs the command with names inside the directory; "--" options pass.
  int run(std::vector<std::string> args) {
    for (std::string& arg : args)
      if (!arg.starts_with("--")) arg = path(arg);
    out_.str("");
    err_.str("");
    return run_hex_command(args, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(HexCommand, WritesIntelHexAndBinary) {
  write("prog.obj", "010001021234");
  EXPECT_EQ(run({"prog.obj", "prog.hex"}), 0);
  EXPECT_EQ(read("prog.hex"), ":020100001234B7\n:00000001FF\n");
  EXPECT_EQ(run({"--bin", "prog.obj", "prog.bin"}), 0);
  EXPECT_EQ(read("prog.bin"), "\x12\x34");
  EXPECT_EQ(run({"--srec", "prog.obj", "prog.s19"}), 0);
  EXPECT_EQ(read("prog.s19"), "S00B000070726F672E6F626AD3\nS10501001234B3\nS9030000FC\n");
  EXPECT_EQ(out_.str() + err_.str(), "");
  EXPECT_EQ(files(), (std::set<std::string>{"prog.obj", "prog.hex", "prog.bin", "prog.s19"}));
}

TEST_F(HexCommand, ReplacesAnOldOutputFileAndKeepsItsPermissions) {
  write("prog.obj", "00000000");
  write("prog.hex", "old contents, much longer than the new\n");
  ASSERT_EQ(::chmod(path("prog.hex").c_str(), 0640), 0);
  EXPECT_EQ(run({"prog.obj", "prog.hex"}), 0);
  EXPECT_EQ(read("prog.hex"), ":00000001FF\n");
  EXPECT_EQ(fs::status(path("prog.hex")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(HexCommand, WritesThroughLinksAndIntoSpecialFiles) {
  write("prog.obj", "00000000");
  write("real.hex", "old\n");
  fs::create_symlink(path("real.hex"), path("link.hex"));
  EXPECT_EQ(run({"prog.obj", "link.hex"}), 0);
  EXPECT_TRUE(fs::is_symlink(path("link.hex")));  // the link stays, its target changes
  EXPECT_EQ(read("real.hex"), ":00000001FF\n");

  // A device is written, not replaced by a renamed file.
  std::vector<std::string> args{path("prog.obj"), "/dev/null"};
  EXPECT_EQ(run_hex_command(args, out_, err_), 0) << err_.str();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(files(), (std::set<std::string>{"prog.obj", "real.hex", "link.hex"}));
}

// Each kind of malformed object file: the message names the file and the
// offset, the status is 1, and no output file (nor a temporary) is left.
TEST_F(HexCommand, RefusesMalformedObjectFilesWithoutWritingOutput) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"0100", "offset 4: the file ends inside the header: 8 hexadecimal digits expected, 4 found"},
      {"01Z00102", "offset 2: not a hexadecimal digit 'Z' in the header"},
      {"0100010212x4", "offset 10: not a hexadecimal digit 'x'"},
      {"01000102123", "offset 10: odd number of image digits: the last byte has only one"},
      {"010001011234", "offset 10: image longer than the header's range of 1 byte from 0100h to 0101h"},
      // What kasm51 writes for 70000 NOPs: the counter ran past FFFFh.
      {"00001170" + std::string(2 * 70000, '0'), "offset 131080: the program is larger than the 64 KB code memory"},
  };
  for (const auto& c : cases) {
    write("bad.obj", c.text);
    for (const char* mode : {"", "--bin", "--srec"}) {
      std::vector<std::string> args{"bad.obj", "out"};
      if (*mode) args.insert(args.begin(), mode);
      EXPECT_EQ(run(args), 1) << c.message;
      EXPECT_EQ(err_.str(), "kasm51-hex: " + path("bad.obj") + ": " + c.message + "\n");
      EXPECT_EQ(files(), std::set<std::string>{"bad.obj"}) << c.message;
    }
  }
}

TEST_F(HexCommand, AFailedRunLeavesAnOldOutputFileAlone) {
  write("bad.obj", "0000000112x");
  write("out.hex", "keep me\n");
  EXPECT_EQ(run({"bad.obj", "out.hex"}), 1);
  EXPECT_EQ(read("out.hex"), "keep me\n");
  EXPECT_EQ(files(), (std::set<std::string>{"bad.obj", "out.hex"}));
}

TEST_F(HexCommand, ReportsFilesItCannotReadOrWrite) {
  EXPECT_EQ(run({"missing.obj", "out.hex"}), 1);
  EXPECT_EQ(err_.str(), "kasm51-hex: " + path("missing.obj") + ": No such file or directory\n");
  fs::create_directory(path("sub"));
  EXPECT_EQ(run({"sub", "out.hex"}), 1);
  EXPECT_EQ(err_.str(), "kasm51-hex: " + path("sub") + ": Is a directory\n");

  write("prog.obj", "00000000");
  EXPECT_EQ(run({"prog.obj", "nodir/out.hex"}), 1);
  EXPECT_EQ(err_.str(), "kasm51-hex: " + path("nodir/out.hex") + ": No such file or directory\n");
  EXPECT_EQ(run({"prog.obj", "sub"}), 1);
  EXPECT_EQ(err_.str(), "kasm51-hex: " + path("sub") + ": Is a directory\n");
  if (fs::exists("/dev/full")) {  // a write that fails: the disk is full
    std::vector<std::string> args{path("prog.obj"), "/dev/full"};
    err_.str("");
    EXPECT_EQ(run_hex_command(args, out_, err_), 1);
    EXPECT_EQ(err_.str(), "kasm51-hex: /dev/full: No space left on device\n");
  }
  EXPECT_EQ(files(), (std::set<std::string>{"prog.obj", "sub"}));
}

TEST_F(HexCommand, NeverOverwritesTheObjectFile) {
  write("prog.obj", "00000000");
  fs::create_hard_link(path("prog.obj"), path("link.obj"));
  for (const char* output : {"prog.obj", "link.obj"}) {
    EXPECT_EQ(run({"prog.obj", output}), 1);
    EXPECT_EQ(err_.str(),
              "kasm51-hex: " + path(output) + ": is the object file itself; not overwritten\n");
  }
  EXPECT_EQ(read("prog.obj"), "00000000");
}

TEST_F(HexCommand, HelpVersionAndUsage) {
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_EQ(out_.str(), kUsage);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(run({"--version"}), 0);
  EXPECT_EQ(out_.str(), "kasm51-hex " KASM51_PROJECT_VERSION "\n");
  EXPECT_EQ(err_.str(), "");

  const std::string usage =
      "Usage: kasm51-hex [--bin | --srec] OBJECT OUTPUT (kasm51-hex --help tells more)\n";
  EXPECT_EQ(run({"prog.obj"}), 1);
  EXPECT_EQ(err_.str(), "kasm51-hex: missing file operand\n" + usage);
  EXPECT_EQ(run({"a", "b", "c"}), 1);
  EXPECT_EQ(err_.str(), "kasm51-hex: too many file operands\n" + usage);
  EXPECT_EQ(run({"--hex", "a", "b"}), 1);
  EXPECT_EQ(err_.str(), "kasm51-hex: unknown option '--hex'\n" + usage);
  EXPECT_EQ(run({"--bin", "--srec", "a", "b"}), 1);
  EXPECT_EQ(err_.str(), "kasm51-hex: give at most one of --bin and --srec\n" + usage);
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace kasm51::hex
