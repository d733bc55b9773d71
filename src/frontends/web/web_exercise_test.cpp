// The page's exercises against kasm51-sim --test: the same lines for the
// same exercise, submission and seed; a failing test set up on the
// page's machine where the grader runs it; the faults of a request.
#include "web_exercise.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/grader.h"

namespace kasm51::web {
namespace {

using Json = nlohmann::json;

const std::filesystem::path kFolder = std::filesystem::path(KASM51_SOURCE_DIR) / "examples" / "exercises";

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A request on the shipped exercise NAME.toml, its starter beside it.
Json request(const std::string& op, const std::string& name, const std::string& source = "") {
  return {{"op", op},
          {"exercise",
           {{"name", name + ".toml"},
            {"text", file_text(kFolder / (name + ".toml"))},
            {"files", {{name + "_starter.asm", file_text(kFolder / (name + "_starter.asm"))}}}}},
          {"source", source},
          {"sourceName", name + ".asm"},
          {"seed", "7"}};
}

Json ask(const Json& r, SimSession& live, PageBoard* board = nullptr) {
  PageBoard none;
  const Json answer = Json::parse(exercise_request(r.dump(), live, board ? *board : none), nullptr, false);
  EXPECT_FALSE(answer.is_discarded());
  return answer;
}

// kasm51-sim --test on the files, with the seed 7: its standard output.
std::string grader_output(const std::string& name, const std::string& submission) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("web_exercise_" + name + ".asm");
  {
    std::ofstream out(file, std::ios::binary);
    out << submission;
  }
  std::ostringstream out, err;
  run_grader_command({"--test", (kFolder / (name + ".toml")).string(), file.string(), "--seed", "7"}, out, err);
  std::filesystem::remove(file);
  return out.str();
}

TEST(WebExercise, OpenGivesTheVisibleTestsAndALinkWithoutTheHidden) {
  SimSession live;
  const Json a = ask(request("open", "bcd"), live);
  ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
  EXPECT_EQ(a["title"], "Binary to BCD");
  EXPECT_EQ(a["starter"], file_text(kFolder / "bcd_starter.asm"));
  EXPECT_EQ(a["chip"], "8051");
  ASSERT_EQ(a["tests"].size(), 3u);
  EXPECT_EQ(a["tests"][0]["name"], "forty-two");
  EXPECT_EQ(a["hidden"], 2);
  const std::string link = a["link"].get<std::string>();
  EXPECT_EQ(link.find("below one hundred"), std::string::npos);
  EXPECT_EQ(link.find("hidden"), std::string::npos);
  // The link's text opens alone: its starter is in it.
  const Json again = ask({{"op", "open"}, {"exercise", {{"name", "bcd.toml"}, {"text", link}}}}, live);
  ASSERT_TRUE(again["ok"].get<bool>()) << again.dump();
  EXPECT_EQ(again["tests"], a["tests"]);
  EXPECT_EQ(again["hidden"], 0);
}

// Every line the page shows is a line of the grader's report.
TEST(WebExercise, CheckGivesTheGradersLines) {
  const struct {
    const char* exercise;
    const char* submission;
    bool passes;
  } cases[] = {
      {"bcd", "bcd_solution.asm", true},        {"bcd", "bcd_starter.asm", false},
      {"add16", "add16_solution.asm", true},    {"add16", "add16_starter.asm", false},
      {"serial_upper", "serial_upper_starter.asm", false},
      {"bcd", nullptr, false},  // errors in the source
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exercise) + " " + (c.submission ? c.submission : "(errors)"));
    const std::string source = c.submission ? file_text(kFolder / c.submission) : "\torg 0\n\tmov a,#\n\tend\n";
    SimSession live;
    const Json a = ask(request("check", c.exercise, source), live);
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(a["seed"], "7");
    const std::string report = grader_output(c.exercise, source);
    int tests = 0;
    bool all = true;
    for (const Json& line : a["lines"]) {
      const std::string kind = line["kind"], text = line["text"];
      if (kind == "total") continue;  // of the visible tests alone
      if (kind == "console") {
        EXPECT_NE(report.find(text), std::string::npos) << text << "\nnot in\n" << report;
        continue;
      }
      EXPECT_NE(report.find("\n  " + text + "\n"), std::string::npos) << text << "\nnot in\n" << report;
      if (kind == "test") {
        ++tests;
        all = all && line["passed"].get<bool>();
        EXPECT_EQ(text.find("(hidden)"), std::string::npos);
      }
    }
    EXPECT_EQ(all && tests > 0, c.passes);
    if (!c.submission) {
      EXPECT_EQ(a["lines"][0]["text"], "errors in the source");
    }
  }
}

TEST(WebExercise, AFailingTestIsSetUpWhereTheGraderRunsIt) {
  // The test "carry out" (the third): 30h..33h = 00 F0 00 20, done within 100 cycles.
  const struct {
    const char* source;
    bool begun;
    uint16_t stop_pc;
    uint8_t low_sum;
    sim::Stop stop;
  } cases[] = {
      {"\torg 0\n\tmov 34h,#1\ndone:\tsjmp done\n\tend\n", true, 3, 1, sim::Stop::kBreakpoint},
      {"\torg 0\ndone:\tsjmp done\n\tend\n", false, 0, 0, sim::Stop::kNone},  // at the label from the start
      {"\torg 0\nloop:\tsjmp loop\ndone:\tnop\n\tend\n", true, 0, 0, sim::Stop::kHalt},  // stops elsewhere
      {"\torg 0\nloop:\tinc 34h\n\tsjmp loop\ndone:\tnop\n\tend\n", true, 2, 34, sim::Stop::kCycles},  // the budget
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    SimSession live;
    Json r = request("test", "add16", c.source);
    r["test"] = 2;
    const Json a = ask(r, live);
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(a["begun"].get<bool>(), c.begun);
    EXPECT_EQ(live.session.state().iram[0x31], 0xF0);
    EXPECT_EQ(live.session.state().iram[0x33], 0x20);
    if (c.begun) {
      sim::Stop stop = live.session.resume(sim::Slice{});
      while (live.session.running()) stop = live.session.resume(sim::Slice{});
      EXPECT_EQ(stop, c.stop);
      if (stop == sim::Stop::kCycles) {
        EXPECT_GE(live.session.state().cycles, 100u);
      }
    }
    EXPECT_EQ(live.session.state().pc, c.stop_pc);
    EXPECT_EQ(live.session.state().iram[0x34], c.low_sum);
  }
}

// A test on a board runs on the page's pins with the exercise's board
// from power-on, as the grader runs it; a test without one leaves no
// board there, whatever the page had.
TEST(WebExercise, ATestOnABoardIsSetUpWithItsBoard) {
  SimSession live;
  PageBoard board;
  ASSERT_EQ(set_board(live, board, "default", 12e6), "");
  Json r = request("test", "add16", "\torg 0\ndone:\tsjmp done\n\tend\n");
  r["test"] = 0;
  Json a = ask(r, live, &board);
  ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
  EXPECT_EQ(a["board"], "");
  EXPECT_EQ(live.session.attached(), nullptr);

  r = request("test", "lcd_message", file_text(kFolder / "lcd_message_solution.asm"));
  r["test"] = 0;  // "hello"
  a = ask(r, live, &board);
  ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
  EXPECT_EQ(a["board"], "default");
  EXPECT_FALSE(a["boardParts"].empty());
  ASSERT_NE(board_link(board), nullptr);
  EXPECT_EQ(live.session.attached(), board_link(board));
  ASSERT_TRUE(a["begun"].get<bool>());
  sim::Stop stop = live.session.resume(sim::Slice{});
  while (live.session.running()) stop = live.session.resume(sim::Slice{});
  EXPECT_EQ(stop, sim::Stop::kBreakpoint);
  const Json read = Json::parse(board_readouts(board), nullptr, false);
  EXPECT_NE(read.dump().find("hello"), std::string::npos) << read.dump();
}

TEST(WebExercise, RequestsThatCannotBeMet) {
  SimSession live;
  const struct {
    Json request;
    const char* fault;
  } cases[] = {
      {Json("not an object"), "the request is no JSON object"},
      {Json{{"op", "open"}}, "no exercise is open"},
      {[] {
         Json r = request("open", "bcd");
         r["exercise"].erase("files");
         return r;
       }(),
       "bcd.toml:7: starter 'bcd_starter.asm': not among the files opened: choose it together with the exercise"},
      {[] {
         Json r = request("check", "bcd");
         r["seed"] = "x";
         return r;
       }(),
       "the seed must be a whole number"},
      {[] {
         Json r = request("test", "bcd", "\torg 0\ndone:\tsjmp done\n\tend\n");
         r["test"] = 3;  // of the visible tests, there are three
         return r;
       }(),
       "no such test"},
      {request("grade", "bcd"), "unknown request 'grade'"},
  };
  for (const auto& c : cases) {
    const Json a = ask(c.request, live);
    EXPECT_FALSE(a["ok"].get<bool>()) << a.dump();
    EXPECT_EQ(a["fault"], c.fault);
  }
  PageBoard board;
  EXPECT_NE(exercise_request("{\"op\":", live, board).find("no JSON object"), std::string::npos);
}

}  // namespace
}  // namespace kasm51::web
