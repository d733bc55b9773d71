// The shared exercise file read back: everything but the hidden tests,
// for every shipped exercise and for texts that need TOML's escapes.
#include "tools/exercise_share.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kasm51 {
namespace {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// What a reader keeps of a test, but the line it stood on.
void expect_same_test(const ExerciseTest& a, const ExerciseTest& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.points, b.points);
  EXPECT_FALSE(b.hidden);
  ASSERT_EQ(a.random.size(), b.random.size()) << a.name;
  for (std::size_t i = 0; i < a.random.size(); ++i) {
    EXPECT_EQ(a.random[i].name, b.random[i].name);
    EXPECT_EQ(a.random[i].lo, b.random[i].lo);
    EXPECT_EQ(a.random[i].hi, b.random[i].hi);
  }
  EXPECT_EQ(a.setup, b.setup);
  EXPECT_EQ(a.until, b.until);
  EXPECT_EQ(a.cycles, b.cycles);
  EXPECT_EQ(a.expect, b.expect);
  EXPECT_EQ(a.serial_in, b.serial_in);
  EXPECT_EQ(a.at, b.at);
  ASSERT_EQ(a.pins.size(), b.pins.size()) << a.name;
  for (std::size_t i = 0; i < a.pins.size(); ++i) {
    EXPECT_EQ(a.pins[i].port, b.pins[i].port);
    EXPECT_EQ(a.pins[i].mask, b.pins[i].mask);
    EXPECT_EQ(a.pins[i].value, b.pins[i].value);
  }
}

// `original` shared, read back and compared.
void expect_round_trip(const Exercise& original) {
  const std::string text = shared_exercise_text(original);
  Exercise back;
  std::string error;
  const ReadBeside nothing = [](const std::string&, std::string&, std::string& why) {
    why = "no file beside a shared exercise";
    return false;
  };
  ASSERT_TRUE(read_exercise("shared.toml", text, nothing, back, error)) << error << "\n" << text;
  EXPECT_EQ(back.title, original.title);
  EXPECT_EQ(back.task, original.task);
  EXPECT_EQ(back.starter, original.starter);
  EXPECT_EQ(back.starter_file, "");
  EXPECT_EQ(back.chip, original.chip);
  EXPECT_EQ(back.clock_hz, original.clock_hz);
  // A board file travels as its text.
  EXPECT_EQ(back.board, original.board == "default" || original.board.empty() ? original.board : kInlineBoard);
  if (original.board != "default") {
    EXPECT_TRUE(back.board_text.starts_with(original.board_text));
  }
  EXPECT_EQ(back.max_code_bytes, original.max_code_bytes);
  EXPECT_EQ(back.forbidden, original.forbidden);
  EXPECT_EQ(back.labels, original.labels);
  std::vector<const ExerciseTest*> visible;
  for (const ExerciseTest& t : original.tests) {
    if (!t.hidden) visible.push_back(&t);
    else EXPECT_EQ(text.find(t.name), std::string::npos) << "hidden test '" << t.name << "' in\n" << text;
  }
  ASSERT_EQ(back.tests.size(), visible.size());
  for (std::size_t i = 0; i < visible.size(); ++i) expect_same_test(*visible[i], back.tests[i]);
  EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
}

TEST(SharedExercise, EveryShippedExerciseWithoutItsHiddenTests) {
  const std::filesystem::path folder = std::filesystem::path(KASM51_SOURCE_DIR) / "examples" / "exercises";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".toml") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const ReadBeside beside = [&](const std::string& name, std::string& content, std::string&) {
      content = file_text(folder / name);
      return true;
    };
    Exercise e;
    std::string error;
    ASSERT_TRUE(read_exercise(entry.path().string(), file_text(entry.path()), beside, e, error)) << error;
    bool hidden = false;
    for (const ExerciseTest& t : e.tests) hidden = hidden || t.hidden;
    EXPECT_TRUE(hidden) << "a shipped exercise without a hidden test proves nothing here";
    expect_round_trip(e);
    ++read;
  }
  EXPECT_GE(read, 5);
}

TEST(SharedExercise, ABoardFileTravelsAsItsText) {
  const std::string board_file = "clock_hz = 11059200\n[[part]]\ntype = \"leds\"\npins = \"P1\"\n";
  const std::string text =
      "[exercise]\ntitle = \"t\"\ntask = \"x\"\nstarter = \"\\tend\\n\"\nboard = \"leds.toml\"\n"
      "[[test]]\nname = \"lit\"\nat = [\"1ms:P3.2=0\"]\nexpect = \"leds=0F0h\"\n";
  const ReadBeside beside = [&](const std::string& name, std::string& content, std::string& why) {
    if (name != "leds.toml") {
      why = "no such file";
      return false;
    }
    content = board_file;
    return true;
  };
  Exercise e;
  std::string error;
  ASSERT_TRUE(read_exercise("leds.ex.toml", text, beside, e, error)) << error;
  EXPECT_EQ(e.clock_hz, 11059200u);  // the board file's clock
  expect_round_trip(e);
}

TEST(SharedExercise, TextsThatNeedEscapes) {
  Exercise e;
  e.title = "Quotes \" and \\ back\tslash";
  e.task = "Line one,\nline two with `code` and \x01, caf\xC3\xA9 and {braces}.";
  e.starter = "; caf\xE9 in Latin-1\r\n\torg 0\n";  // no UTF-8: read back as its Latin-1 characters
  e.chip = sim::Chip::k8052;
  e.clock_hz = 11059200;
  e.max_code_bytes = 40;
  e.forbidden = {"mul", "div"};
  e.labels = {"done", "loop"};
  ExerciseTest t;
  t.name = "pins \"and\" serial";
  t.points = 0;
  t.random = {{"x", 16, 32}, {"y_2", 0, 255}};
  t.setup = "iram[30h]={x} R0={y_2}";
  t.until = "done";
  t.cycles = 1234;
  t.expect = "serial=\"ok\\n\" A={x+1}";
  t.serial_in = "ab\x7f\"";
  t.pins = {{3, 0x04, 0x00}, {1, 0xFF, 0xF0}, {2, 0x01, 0x01}};
  e.tests.push_back(t);
  ExerciseTest secret = t;
  secret.name = "the secret one";
  secret.hidden = true;
  e.tests.push_back(secret);

  Exercise latin1_read = e;
  latin1_read.starter = "; caf\xC3\xA9 in Latin-1\r\n\torg 0\n";
  const std::string text = shared_exercise_text(e);
  Exercise back;
  std::string error;
  ASSERT_TRUE(read_exercise("s.toml", text, {}, back, error)) << error << "\n" << text;
  EXPECT_EQ(back.starter, latin1_read.starter);
  e.starter = latin1_read.starter;
  expect_round_trip(e);
}

TEST(SharedExercise, AOneLineStarterStaysCode) {
  Exercise e;
  e.title = "T";
  e.task = "t";
  e.starter = "x.asm";  // a file's name, were it read as written
  e.tests.push_back(ExerciseTest{});
  e.tests.back().name = "one";
  e.tests.back().cycles = 10;
  Exercise back;
  std::string error;
  ASSERT_TRUE(read_exercise("s.toml", shared_exercise_text(e), {}, back, error)) << error;
  EXPECT_EQ(back.starter, "x.asm\n");
}

}  // namespace
}  // namespace kasm51
