// Whole runs on hostile input: binary files, NUL bytes, a 1 MB line,
// 100,000 errors, lines that EQU texts grow far past 120 characters, a
// location counter that wraps, 70,000 labels, and a source that is a
// directory or missing. Big inputs are generated here; the checks look at
// the lines that show whether anything was lost, not at whole outputs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace kasm51::testing {
namespace {

constexpr const char* kBanner =
    "\n  Kestrin assembler version 02.11 \n\n"
    "kasm51: a two-pass assembler for the 8051 family of microcontrollers\n\n";
constexpr const char* kPass1 = "kestrin assembler pass 1\n\n";

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "%4d:  message", the form of every numbered error line.
std::string error_line(int line, const char* message) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%4d:  ", line);
  return prefix + std::string(message) + "\n";
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A run that fails in pass 1 shows every line of its error file on the
// console too, in order, and counts them all in its summary.
void expect_every_error_reported(const RunResult& r) {
  EXPECT_EQ(r.status, 1);
  const std::string& errors = r.file("prog.err");
  ASSERT_FALSE(errors.empty());
  std::size_t count = split_lines(errors).size();
  std::string console_errors = r.console.substr(std::string(kBanner).size() + std::string(kPass1).size());
  char summary[32];
  std::snprintf(summary, sizeof summary, "  errors  %4zu\n", count);
  EXPECT_EQ(console_errors, errors + summary);
  EXPECT_EQ(r.file("prog.lst"), "");
  EXPECT_EQ(r.file("prog.obj"), "");
}

TEST(Hostile, ABinaryFileIsReportedLineByLine) {
  // 64 KB of every byte value but Ctrl-Z, which would end the text.
  std::string binary;
  uint32_t x = 12345;
  while (binary.size() < 65536) {
    x = x * 1103515245u + 12345u;
    char c = static_cast<char>(x >> 24);
    if (c != '\x1a') binary.push_back(c);
  }
  RunResult r = run_in_memory(binary);
  expect_every_error_reported(r);
  for (const std::string& line : split_lines(r.file("prog.err"))) {
    bool numbered = line.size() > 7 && line.find(":  ") != std::string::npos;
    bool undefined = line.rfind("undefined identification : ", 0) == 0;
    EXPECT_TRUE(numbered || undefined) << line;
  }
}

TEST(Hostile, CtrlZAtTheStartOfALineEndsABinaryTail) {
  std::string tail;
  for (int i = 0; i < 4096; ++i) tail.push_back(static_cast<char>(i * 7));
  RunResult r = run_in_memory("nop\n\x1a" + tail);
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.file("prog.obj"), "0000000100");
  EXPECT_EQ(r.file("prog.err"), "");
}

TEST(Hostile, ANulEndsTheTextOfItsPiece) {
  // The text after a NUL, line feed included, is not part of the line; the
  // next piece is read as usual.
  RunResult r = run_in_memory(std::string("nop\0garbage\nmov a,#1\n", 21));
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.file("prog.obj"), "00000003" "00" "7401");
  const std::string listed =
      "0000  00         nop"  // no line end: the NUL ended the text before it
      "0001  7401       mov a,#1\n"
      "     INCLUDE IN HASHTAB:\n";
  EXPECT_EQ(r.file("prog.lst"), listed);
  // A line that is nothing but a NUL is an empty statement.
  RunResult empty = run_in_memory(std::string("nop\n\0\nnop\n", 10));
  EXPECT_EQ(empty.file("prog.err"), error_line(2, "bad operation"));
}

TEST(Hostile, AOneMegabyteLineIsAssembledPieceByPiece) {
  // Each 119-character piece is a statement of its own: a NOP and blanks.
  const int pieces = 8812;  // 8812 * 119 > 1 MiB
  std::string piece = "nop" + std::string(116, ' ');
  RunResult r = run_in_memory(repeat(piece, pieces) + "cpl a\n");
  ASSERT_EQ(r.status, 0) << r.file("prog.err");
  // 8813 bytes: 226Dh; every NOP and the final CPL A are in the image.
  EXPECT_EQ(r.file("prog.obj"), "0000226D" + repeat("00", pieces) + "F4");
  const std::string& lst = r.file("prog.lst");
  EXPECT_EQ(lst.substr(0, 17 + 119), "0000  00         " + piece);
  EXPECT_NE(lst.find("226B  00         " + piece + "226C  F4         cpl a\n"), std::string::npos);

  // The same line of letters: one error per piece, each numbered.
  RunResult bad = run_in_memory(std::string(pieces * 119, 'x') + "\n");
  std::vector<std::string> errors = split_lines(bad.file("prog.err"));
  ASSERT_EQ(errors.size(), static_cast<std::size_t>(pieces + 1));  // the line feed alone too
  EXPECT_EQ(errors.front() + "\n", error_line(1, "bad operation"));
  EXPECT_EQ(errors.back() + "\n", error_line(pieces + 1, "bad operation"));
}

TEST(Hostile, AHundredThousandErrorsAreEachReportedWithTheirLineNumbers) {
  struct Bad {
    const char* line;
    const char* message;
  };
  const Bad kinds[] = {{"bad", "bad operation"},
                       {"mov r0,r1", "bad operand"},
                       {"db 300", "jump out of page"},
                       {"ds 1,2", "invalid data"}};
  std::string source, expected;
  for (int i = 1; i <= 100000; ++i) {
    const Bad& b = kinds[i % 4];
    source += b.line;
    source += '\n';
    expected += error_line(i, b.message);
  }
  RunResult r = run_in_memory(source);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.file("prog.err"), expected);
  EXPECT_EQ(expected.substr(expected.size() - 23), "100000:  bad operation\n");
  EXPECT_EQ(r.console, std::string(kBanner) + kPass1 + expected + "  errors  100000\n");
}

TEST(Hostile, EquTextsGrowLinesFarBeyond120CharactersAndTheyAreKeptWhole) {
  const std::string one = std::string(99, '0') + "1";       // 100 characters, the value 1
  const std::string addr = "#" + std::string(95, '0') + "1234h";  // 101 characters
  std::string items;
  for (int i = 0; i < 40; ++i) items += i ? ",w" : "w";
  std::string source =
      "v equ " + one + "\n"
      "w equ v\n"              // a chain: w takes v's text
      "p equ " + addr + "\n"
      "db " + items + "\n"      // 40 items of 100 characters: a 4,000-character line
      "mov dptr,p\n"
      "end\n";
  RunResult r = run_in_memory(source);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.file("prog.obj"), "0000002B" + repeat("01", 40) + "901234");
  const std::string& lst = r.file("prog.lst");
  EXPECT_NE(lst.find("0000  01         db " + items + "\n0001  01         \n"), std::string::npos);
  EXPECT_NE(lst.find("0027  01         \n0028  901234     mov dptr,p\n"), std::string::npos);
}

TEST(Hostile, TheLocationCounterWrapsPastFFFFhByCode) {
  std::string source = "        org 0fff0h\ntop:    mov a,#0\n";
  for (int i = 1; i < 10; ++i) source += "        mov a,#" + std::to_string(i) + "\n";
  source +=
      "here:   sjmp top\n"  // from 0014h back across the wrap to FFF0h
      "        ljmp top\n"
      "        end\n";
  RunResult r = run_in_memory(source);
  ASSERT_EQ(r.status, 0) << r.console;
  std::string image;
  for (int i = 0; i < 10; ++i) image += "740" + std::to_string(i);
  // sjmp at 0004h: FFF0h - 0006h = -22, EAh.
  EXPECT_EQ(r.file("prog.obj"), "FFF00009" + image + "80EA" + "02FFF0");
  EXPECT_NE(r.console.find("    TOP   fff0\n    HERE      4\n  no error  \n"), std::string::npos);
  const std::string& lst = r.file("prog.lst");
  EXPECT_NE(lst.find("FFFE  7407       "), std::string::npos);
  EXPECT_NE(lst.find("0000  7408       "), std::string::npos);
  EXPECT_NE(lst.find("0004  80EA       here:   sjmp top\n0006  02FFF0     "), std::string::npos);
}

TEST(Hostile, TheLocationCounterWrapsPastFFFFhByStorage) {
  // DS from FFF0h reserves 32 bytes, 16 of them behind the wrap; they are
  // zero bytes in the image, and the NOP after them is at 0010h.
  RunResult r = run_in_memory("org 0fff0h\nds 20h\nlast: nop\nend\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.file("prog.obj"), "FFF00011" + repeat("00", 32) + "00");
  EXPECT_NE(r.file("prog.lst").find("0010  00         last: nop\n"), std::string::npos);
}

TEST(Hostile, OrgFFFFhFollowedByCode) {
  RunResult r = run_in_memory("org 0ffffh\nljmp 1234h\nnext: nop\nend\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.file("prog.obj"), "FFFF0003" "021234" "00");
  EXPECT_NE(r.file("prog.lst").find("FFFF  021234     ljmp 1234h\n0002  00         next: nop\n"),
            std::string::npos);
  EXPECT_NE(r.console.find("    NEXT      2\n"), std::string::npos);

  // A one-byte statement at FFFFh moves the counter to 0000h.
  RunResult one = run_in_memory("org 0ffffh\nnop\nzero: nop\n");
  EXPECT_EQ(one.file("prog.obj"), "FFFF0001" "00" "00");
  EXPECT_NE(one.console.find("    ZERO      0\n"), std::string::npos);
}

TEST(Hostile, SeventyThousandLabels) {
  // Each label jumps to another one, forward or backward; 210,000 bytes of
  // code wrap the location counter three times, so values repeat.
  const int n = 70000;
  std::string source;
  char line[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "l%d: ljmp l%d\n", i, n - 1 - i);
    source += line;
  }
  RunResult r = run_in_memory(source);
  ASSERT_EQ(r.status, 0) << r.file("prog.err").substr(0, 200);
  auto addr = [](int i) { return static_cast<unsigned>(3 * i) & 0xFFFF; };
  char hex[16];
  const std::string& obj = r.file("prog.obj");
  std::snprintf(hex, sizeof hex, "0000%04X", addr(n));
  ASSERT_EQ(obj.size(), 8u + 6u * n);
  EXPECT_EQ(obj.substr(0, 8), hex);
  for (int i : {0, 1, 21845, 21846, 40000, n - 1}) {
    std::snprintf(hex, sizeof hex, "02%04X", addr(n - 1 - i));
    EXPECT_EQ(obj.substr(8 + 6 * static_cast<std::size_t>(i), 6), hex) << "label " << i;
  }
  // Every label is in the summary and the symbol report, in the order the
  // names were first met: l0, l69999, l1, l69998, ..., l34999, l35000.
  const std::string& lst = r.file("prog.lst");
  std::size_t report = lst.find("     INCLUDE IN HASHTAB:\n");
  ASSERT_NE(report, std::string::npos);
  std::vector<std::string> rows = split_lines(lst.substr(report));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(rows[1], "          L0:    0");
  std::snprintf(hex, sizeof hex, "%X", addr(n - 1));
  EXPECT_EQ(rows[2], std::string("      L69999:    ") + hex);
  std::snprintf(hex, sizeof hex, "%X", addr(n / 2));
  EXPECT_EQ(rows[n], std::string("      L35000:    ") + hex);
  std::snprintf(hex, sizeof hex, "%4x", addr(n / 2));
  EXPECT_NE(r.console.find(std::string("    L35000   ") + hex + "\n  no error  \n"), std::string::npos);
}

// The built program on the real file system, in a directory of its own.
class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kasm51_hostile_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs kasm51 in the directory; stdout and stderr land in out and err.
  int run(const std::string& args) {
    std::string command = "cd '" + dir_.string() + "' && '" KASM51_BINARY "' " + args +
                          " </dev/null >stdout.txt 2>stderr.txt";
    int status = std::system(command.c_str());
    out = read("stdout.txt");
    err = read("stderr.txt");
    std::filesystem::remove(dir_ / "stdout.txt");
    std::filesystem::remove(dir_ / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
  std::string out, err;
};

TEST_F(HostileFiles, ASourceThatIsADirectory) {
  std::filesystem::create_directory(dir_ / "prog.asm");
  EXPECT_EQ(run("prog.asm prog.lst prog.obj"), 1);
  EXPECT_EQ(err, "kasm51: cannot open source file 'prog.asm': Is a directory\n");
  EXPECT_EQ(out, kBanner);
  EXPECT_EQ(files(), std::vector<std::string>{"prog.asm"});
}

TEST_F(HostileFiles, ASourceThatDoesNotExistLeavesExistingOutputsAlone) {
  std::ofstream(dir_ / "prog.lst") << "an older listing\n";
  EXPECT_EQ(run("missing.asm prog.lst prog.obj"), 1);
  EXPECT_EQ(err, "kasm51: cannot open source file 'missing.asm': No such file or directory\n");
  EXPECT_EQ(out, kBanner);
  EXPECT_EQ(files(), std::vector<std::string>{"prog.lst"});
  EXPECT_EQ(read("prog.lst"), "an older listing\n");
}

}  // namespace
}  // namespace kasm51::testing
