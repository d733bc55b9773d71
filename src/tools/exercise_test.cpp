// The exercise file's faults with their lines, the brace expressions and
// the draws.
#include "tools/exercise.h"

#include <gtest/gtest.h>

namespace kasm51 {
namespace {

bool read(const std::string& text, Exercise& e, std::string& error) {
  const ReadBeside beside = [](const std::string& name, std::string& content, std::string& why) {
    const std::map<std::string, std::string> files{
        {"start.asm", "\torg 0\n\tend\n"},
        {"leds.toml", "clock_hz = 6000000\n[[part]]\ntype = \"leds\"\npins = \"P1\"\n"},
        {"bad.toml", "[[part]]\ntype = \"leds\"\npins = \"P9\"\n"}};
    const auto it = files.find(name);
    if (it == files.end()) {
      why = "No such file or directory";
      return false;
    }
    content = it->second;
    return true;
  };
  return read_exercise("ex.toml", text, beside, e, error);
}

constexpr char kHead[] = "[exercise]\ntitle = \"T\"\ntask = \"Do it.\"\n";

TEST(ExerciseFile, ReadsEveryKey) {
  Exercise e;
  std::string error;
  ASSERT_TRUE(read(std::string(kHead) +
                       "starter = \"start.asm\"\nchip = \"8052\"\nclock = \"11.0592MHz\"\n"
                       "[limits]\nmax_code_bytes = 64\nforbidden = [\"MUL\", \"div\"]\nlabels = [\"done\"]\n"
                       "[[test]]\nname = \"one\"\npoints = 3\nhidden = true\nrandom = { x = \"0..255\", Y = \"10h..20h\" }\n"
                       "setup = \"iram[30h]={x} R0=1 P1.0=0 DPTR=1234h\"\nuntil = \"done\"\ncycles = 500\n"
                       "expect = \"iram[31h]={(2*x) & 0FFh} serial=\\\"ok\\\"\"\nserial_in = \"{y}\"\npins = [\"P3.2=0\", \"P1=0Fh\"]\n"
                       "[[test]]\nexpect = \"A=0\"\n"
                       "[[test]]\nuntil = \"done\"\n",
                   e, error))
      << error;
  EXPECT_EQ(e.starter, "\torg 0\n\tend\n");
  EXPECT_EQ(e.chip, sim::Chip::k8052);
  EXPECT_EQ(e.clock_hz, 11059200u);
  EXPECT_EQ(e.max_code_bytes, 64u);
  EXPECT_EQ(e.forbidden, (std::vector<std::string>{"mul", "div"}));
  ASSERT_EQ(e.tests.size(), 3u);
  const ExerciseTest& t = e.tests[0];
  EXPECT_EQ(t.points, 3);
  EXPECT_TRUE(t.hidden);
  ASSERT_EQ(t.random.size(), 2u);
  const RandomName& y = t.random[0].name == "y" ? t.random[0] : t.random[1];  // names lower case
  EXPECT_EQ(y.name, "y");
  EXPECT_EQ(y.lo, 16);
  EXPECT_EQ(y.hi, 32);
  EXPECT_EQ(t.cycles, 500u);
  EXPECT_EQ(t.pins.size(), 2u);
  EXPECT_EQ(e.tests[1].name, "test 2");
  EXPECT_EQ(e.tests[1].cycles, kDefaultTestCycles);
  EXPECT_EQ(e.tests[1].points, 1);
  EXPECT_TRUE(e.board.empty());
  EXPECT_FALSE(e.on_board());
}

TEST(ExerciseFile, ReadsTheBoard) {
  Exercise e;
  std::string error;
  // The default board: its read-outs in expect, stimulus over time with braces.
  ASSERT_TRUE(read(std::string(kHead) + "board = \"default\"\n"
                       "[[test]]\nrandom = { t = \"1..9\" }\nat = [\"{t}ms:press=5\", \"{t+1}ms:release=5\", \"100c:P3.2=0\"]\n"
                       "expect = 'lcd.line1=\"{t}\" seg=\"12.34\" leds=0F0h'\n",
                   e, error))
      << error;
  EXPECT_EQ(e.board, "default");
  EXPECT_TRUE(e.on_board());
  EXPECT_EQ(e.tests[0].at.size(), 3u);
  std::optional<board::Board> board = exercise_board(e);
  ASSERT_TRUE(board);
  EXPECT_TRUE(schedule_stimulus(e.tests[0].at, {{"t", 3}}, *board, error)) << error;
  // A board file beside the exercise sets the clock, unless the exercise does.
  ASSERT_TRUE(read(std::string(kHead) + "board = \"leds.toml\"\n[[test]]\nexpect = \"leds=1\"\n", e, error)) << error;
  EXPECT_EQ(e.clock_hz, 6000000u);
  ASSERT_TRUE(read(std::string(kHead) + "clock = \"12MHz\"\nboard = \"leds.toml\"\n[[test]]\n", e, error)) << error;
  EXPECT_EQ(e.clock_hz, 12000000u);
  // Stimulus on the pins alone: a board without parts.
  ASSERT_TRUE(read(std::string(kHead) + "[[test]]\nat = [\"1ms:P3.2=0\"]\n", e, error)) << error;
  EXPECT_TRUE(e.on_board());
  ASSERT_TRUE(exercise_board(e));
  EXPECT_TRUE(exercise_board(e)->empty());
}

TEST(ExerciseFile, NoFilesBesideWithoutACallback) {
  Exercise e;
  std::string error;
  for (const char* key : {"starter = \"s.asm\"", "board = \"b.toml\""}) {
    EXPECT_FALSE(read_exercise("ex.toml", std::string(kHead) + key + "\n[[test]]\n", nullptr, e, error)) << key;
    EXPECT_NE(error.find("ex.toml:4: "), std::string::npos) << error;
    EXPECT_NE(error.find("no file beside the exercise can be read here"), std::string::npos) << error;
  }
}

TEST(ExerciseFile, FaultsNameTheLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"[exercise\n", "ex.toml:1: "},
      {"[exercise]\ntitle = \"T\"\n", "ex.toml:1: 'task' is missing"},
      {std::string(kHead) + "colour = 1\n", "ex.toml:4: unknown key 'colour' in [exercise]"},
      {std::string(kHead), "ex.toml:1: the file has no [[test]]"},
      {std::string(kHead) + "starter = \"gone.asm\"\n[[test]]\n", "ex.toml:4: starter 'gone.asm': No such file or directory"},
      {std::string(kHead) + "chip = \"8031\"\n[[test]]\n", "ex.toml:4: chip must be \"8051\" or \"8052\""},
      {std::string(kHead) + "board = \"gone.toml\"\n[[test]]\n", "ex.toml:4: board 'gone.toml': No such file or directory"},
      {std::string(kHead) + "board = \"\"\n[[test]]\n", "ex.toml:4: 'board' must be \"default\" or a board file"},
      {std::string(kHead) + "board = 1\n[[test]]\n", "ex.toml:4: 'board' must be a text"},
      {std::string(kHead) + "board = \"bad.toml\"\n[[test]]\n", "bad.toml:3: "},
      {std::string(kHead) + "board = \"leds.toml\"\n[[test]]\nexpect = 'lcd=\"a\"'\n",
       "ex.toml:6: test 'test 1': expect: bad --expect item 'lcd=\"a\"': unknown name 'lcd'"},
      {std::string(kHead) + "[[test]]\nexpect = \"leds=1\"\n",
       "ex.toml:5: test 'test 1': expect: bad --expect item 'leds=1': unknown name 'leds' (is it on a board? "},
      {std::string(kHead) + "board = \"default\"\n[[test]]\nexpect = \"motor>=50\"\n",
       "ex.toml:6: test 'test 1': expect: bad --expect item 'motor>=50': unknown name 'motor'"},
      {std::string(kHead) + "board = \"default\"\n[[test]]\nat = [\"5xs:press=5\"]\n",
       "ex.toml:6: test 'test 1': at: \"5xs:press=5\": bad time"},
      {std::string(kHead) + "board = \"default\"\n[[test]]\nat = [\"5ms:press=Z\"]\n",
       "ex.toml:6: test 'test 1': at: \"5ms:press=Z\": no key or button \"Z\" on the board"},
      {std::string(kHead) + "[[test]]\nat = [\"5ms:press=5\"]\n",
       "ex.toml:5: test 'test 1': at: \"5ms:press=5\": no key or button \"5\" on the board"},
      {std::string(kHead) + "board = \"default\"\n[[test]]\nrandom = { k = \"0..10\" }\nat = [\"{k}ms:press={k}\"]\n",
       "ex.toml:7: test 'test 1': at: \"10ms:press=10\": no key or button \"10\" on the board"},
      {std::string(kHead) + "board = \"default\"\n[[test]]\nat = \"5ms:press=5\"\n",
       "ex.toml:6: 'at' must be a list of texts"},
      {std::string(kHead) + "[limits]\nforbidden = [\"MULL\"]\n[[test]]\n", "ex.toml:5: 'mull' is no mnemonic of the 8051"},
      {std::string(kHead) + "[[test]]\nname = \"a\"\n\nexpect = \"iram[31h]={x}\"\n",
       "ex.toml:7: test 'a': expect: {x}: no name 'x' is drawn"},
      {std::string(kHead) + "[[test]]\nname = \"a\"\nrandom = { x = \"0..3\" }\nexpect = \"A={4/x}\"\n",
       "ex.toml:7: test 'a': expect: {4/x}: a division by zero"},
      {std::string(kHead) + "[[test]]\nname = \"a\"\nrandom = { x = \"0..3\" }\nexpect = \"A={x-1}\"\n",
       "ex.toml:7: test 'a': expect: {x-1} is negative (-1)"},
      {std::string(kHead) + "[[test]]\nname = \"a\"\nrandom = { x = \"0..300\" }\nexpect = \"A={x}\"\n",
       "ex.toml:7: test 'a': expect: bad --expect item 'A=300': the value is out of range"},
      {std::string(kHead) + "[[test]]\nrandom = { x = \"9..1\" }\n", "ex.toml:5: the range of 'x' must be such as \"0..255\""},
      {std::string(kHead) + "[[test]]\nsetup = \"serial=\\\"a\\\"\"\n",
       "ex.toml:5: test 'test 1': setup: 'serial=\"a\"' is no assignment of a register, a bit or memory"},
      {std::string(kHead) + "[[test]]\nsetup = \"A<=1\"\n", "ex.toml:5: test 'test 1': setup: 'A<=1' is no assignment"},
      {std::string(kHead) + "[[test]]\ncycles = 0\n", "ex.toml:5: 'cycles' must be a whole number from 1"},
      {std::string(kHead) + "[[test]]\npoints = \"2\"\n", "ex.toml:5: 'points' must be a whole number"},
      {std::string(kHead) + "[[test]]\npins = [\"P3.9=0\"]\n", "ex.toml:5: pin 'P3.9=0' is no pin"},
      {std::string(kHead) + "[[test]]\nname = \"a\"\n[[test]]\nname = \"a\"\n", "ex.toml:6: two tests are named 'a'"},
      {std::string(kHead) + "test = 1\n", "ex.toml:4: unknown key 'test' in [exercise]"},
  };
  for (const auto& c : cases) {
    Exercise e;
    std::string error;
    EXPECT_FALSE(read(c.text, e, error)) << c.text;
    EXPECT_TRUE(error.starts_with(c.error)) << c.text << "\n" << error;
  }
}

TEST(ExerciseExpressions, ValuesAndFaults) {
  const std::map<std::string, int64_t> names{{"x", 200}, {"n", 3}};
  const struct {
    const char* text;
    int64_t value;
  } values[] = {
      {"(2*x) & 0FFh", 144}, {"(2*x) >> 8", 1},  {"1 + 2 * 3", 7},    {"(1 + 2) * 3", 9},   {"x % 7", 4},
      {"x / n", 66},         {"1 << n | 1", 9},  {"6 ^ 3 & 1", 7},    {"~0 & 0FFh", 255},   {"-n + 10", 7},
      {"0101b + 10h", 21},   {"X - 0C8H", 0},    {"x - 1 - 1", 198},  {"100 >> 1 + 1", 25},
  };
  for (const auto& c : values) {
    int64_t v = -1;
    std::string error;
    EXPECT_TRUE(evaluate_expression(c.text, names, v, error)) << c.text << ": " << error;
    EXPECT_EQ(v, c.value) << c.text;
  }
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  const std::string negations(100000, '-');
  for (const std::string& bad : {std::string(), std::string("x +"), std::string("(x"), std::string("x)"),
                                 std::string("y"), std::string("1 / 0"), std::string("1 << 64"), std::string("12q"),
                                 std::string("x && 1"), std::string("0FFFFFFFFFFFFFFFFFh"), deep, negations + "1"}) {
    int64_t v = 0;
    std::string error;
    EXPECT_FALSE(evaluate_expression(bad, names, v, error)) << bad.substr(0, 20);
    EXPECT_FALSE(error.empty()) << bad.substr(0, 20);
  }
  std::string out, error;
  EXPECT_TRUE(expand_braces("iram[30h]={x} A={x+n}", names, out, error));
  EXPECT_EQ(out, "iram[30h]=200 A=203");
  EXPECT_TRUE(expand_braces("serial=\"{{{n}}}\"", names, out, error));
  EXPECT_EQ(out, "serial=\"{3}\"");
  EXPECT_FALSE(expand_braces("A={x", names, out, error));
  EXPECT_FALSE(expand_braces("A=x}", names, out, error));
}

TEST(ExerciseDraws, SameSeedSameValuesInRange) {
  const std::vector<RandomName> random{{"a", 0, 255}, {"b", 5, 5}, {"c", 1000, 1009}};
  const auto first = draw_names(random, 42);
  EXPECT_EQ(first, draw_names(random, 42));
  EXPECT_EQ(first.at("b"), 5);
  bool differs = false;
  for (uint64_t seed = 0; seed < 50; ++seed) {
    const auto d = draw_names(random, seed);
    EXPECT_GE(d.at("a"), 0);
    EXPECT_LE(d.at("a"), 255);
    EXPECT_GE(d.at("c"), 1000);
    EXPECT_LE(d.at("c"), 1009);
    differs = differs || d.at("a") != first.at("a");
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace kasm51
