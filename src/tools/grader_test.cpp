// The grader: the shipped exercises graded (each reference solution full
// marks, each faulty variant the points its fault loses), one test's
// outcomes, the reports and the command's exit statuses.
#include "tools/grader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "hex/file_io.h"
#include "tools/sim_command.h"

namespace kasm51 {
namespace {

// Checks the grader from three sides: the exercises kept in the source tree, small exercises
// written here as TOML text, and the whole command with files and exit statuses. The helpers read
// a file or an exercise and report a failure themselves, so a test goes straight on to draw names
// from a fixed seed, grade a program and compare scores, outputs or reports. The seeds are fixed
// so that a failure can be repeated. The build has to define KASM51_SOURCE_DIR, as the shipped
// files are found through it.
const std::string kExercises = std::string(KASM51_SOURCE_DIR) + "/examples/exercises/";
const std::string kFaulty = std::string(KASM51_SOURCE_DIR) + "/tests/exercises/";

// Uses EXPECT rather than ASSERT because a fatal assertion needs a function that returns void; on
// failure the caller goes on with whatever text was read.
std::string slurp(const std::string& name) {
  std::string text, reason;
  EXPECT_TRUE(hex::read_file_prefix(name, 1 << 20, text, reason)) << name << ": " << reason;
  return text;
}

// Files that an exercise names are looked for in the shipped exercises' folder, whatever the
// working directory of the test run.
Exercise load(const std::string& file) {
  Exercise e;
  std::string error;
  const ReadBeside beside = [](const std::string& name, std::string& text, std::string& why) {
    return hex::read_file_prefix(kExercises + name, 1 << 20, text, why);
  };
  EXPECT_TRUE(read_exercise(file, slurp(kExercises + file), beside, e, error)) << error;
  return e;
}

TEST(ShippedExercises, SolutionsFullMarksFaultsLoseTheirPoints) {
  const struct {
    const char* name;
    std::vector<int> faulty;  // the faulty variant's score in each test
  } cases[] = {
      {"table_sum", {1, 0, 0, 1}},   {"add16", {1, 0, 1, 0, 0}},      {"bubble_sort", {1, 0, 1, 0}},
      {"bcd", {1, 0, 1, 1, 0}},      {"serial_upper", {1, 1, 0, 1}},
      // A character written while the LCD is busy is lost: the second line's first.
      {"lcd_message", {1, 0, 0, 0, 2}},
  };
  for (const auto& c : cases) {
    const Exercise e = load(std::string(c.name) + ".toml");
    // Fatal on purpose: the loop over c.faulty below uses its index for the results too, and these
    // hold one entry for each test of the exercise.
    ASSERT_EQ(e.tests.size(), c.faulty.size()) << c.name;
    bool hidden = false, visible = false, drawn = false;
    for (const ExerciseTest& t : e.tests) {
      (t.hidden ? hidden : visible) = true;
      drawn = drawn || !t.random.empty();
    }
    // Every shipped exercise must show some tests and hide others, so a set made of only one kind
    // fails here.
    EXPECT_TRUE(hidden && visible) << c.name;
    EXPECT_FALSE(e.starter.empty()) << c.name;
    SimProgram starter;
    std::string error;
    // The starter only has to be read without errors; it is not graded, as it is not expected to
    // solve the task.
    EXPECT_TRUE(read_program(e.starter_file, e.starter, starter, error)) << c.name << ": " << starter.console;
    const std::string solution = std::string(c.name) + "_solution.asm", faulty = std::string(c.name) + "_faulty.asm";
    // Exercises with drawn values are graded with 20 seeds, so that a solution right only for some
    // values is noticed. Without drawn names each seed gives the same tests, and one round is
    // enough.
    for (uint64_t seed = 1; seed <= (drawn ? 20u : 1u); ++seed) {
      const auto draws = draw_for_tests(e, seed);
      const SubmissionResult good = grade_submission(e, solution, slurp(kExercises + solution), draws);
      EXPECT_TRUE(good.all_passed()) << c.name << " seed " << seed << "\n" << person_report(e, good);
      EXPECT_EQ(good.score, good.max_score) << c.name;
      const SubmissionResult bad = grade_submission(e, faulty, slurp(kFaulty + faulty), draws);
      // The expected scores are the same for every seed, so a fault must show itself whatever
      // value is drawn, and must leave the other tests' points alone.
      for (std::size_t i = 0; i < c.faulty.size(); ++i)
        EXPECT_EQ(bad.tests[i].score, c.faulty[i]) << c.name << " seed " << seed << "\n" << person_report(e, bad);
    }
  }
}

TEST(ShippedExercises, TheLcdMessageTakesTheBusyFlagToo) {
  // Waiting on the busy flag respects the controller's time as well as
  // waiting a fixed time out: full marks.
  const Exercise e = load("lcd_message.toml");
  const SubmissionResult r = grade_submission(e, "busy_flag.asm", slurp(kFaulty + "lcd_message_busy_flag.asm"),
                                              draw_for_tests(e, 1));
  EXPECT_TRUE(r.all_passed()) << person_report(e, r);
}

constexpr char kDouble[] =
    "[exercise]\ntitle = \"Double a byte\"\ntask = \"Double 30h into 31h and 32h.\"\n"
    "[limits]\nmax_code_bytes = 64\nforbidden = [\"MUL\"]\nlabels = [\"done\"]\n"
    "[[test]]\nname = \"five\"\nsetup = \"iram[30h]=5\"\nuntil = \"done\"\ncycles = 500\n"
    "expect = \"iram[31h]=10 iram[32h]=0\"\n"
    "[[test]]\nname = \"any byte\"\nhidden = true\npoints = 2\nrandom = { x = \"80h..0FFh\" }\n"
    "setup = \"iram[30h]={x}\"\nuntil = \"done\"\ncycles = 500\n"
    "expect = \"iram[31h]={(2*x) & 0FFh} iram[32h]={(2*x) >> 8}\"\n";

// Doubles by adding the accumulator to itself; clr leaves the carry alone, so rlc brings it in as
// the high byte. For 80h the sum is 100h: 00h goes to 31h and 1 to 32h. The six instructions
// before the label take one cycle each, and the program is 12 bytes long, which the tests below
// rely on.
constexpr char kGood[] = "\tmov a,30h\n\tadd a,acc\n\tmov 31h,a\n\tclr a\n\trlc a\n\tmov 32h,a\ndone:\tsjmp done\n";

// No reader for companion files is passed, as the text names none.
Exercise double_exercise() {
  Exercise e;
  std::string error;
  EXPECT_TRUE(read_exercise("double.toml", kDouble, nullptr, e, error)) << error;
  return e;
}

TEST(Grader, EachOutcome) {
  const Exercise e = double_exercise();
  const auto draws = draw_for_tests(e, 3);
  // The scores are sums over both tests, worth 1 and 2 points. Leaving out the high byte still
  // passes "five", since 2*5 fits in a byte, but fails "any byte" for each possible draw: x is at
  // least 80h, so 2*x is at least 100h. The last case has its limits reported as met only because
  // a source with errors returns before they are checked.
  const struct {
    const char* source;
    int score;
    const char* output;  // of the second test, or of the submission
    bool limits;
  } cases[] = {
      {kGood, 3, "passed in 6 cycles", true},
      {"\tmov a,30h\n\tadd a,acc\n\tmov 31h,a\ndone:\tsjmp done\n", 1, "expected iram[32h]=1 (found 00h)", true},
      {"loop:\tsjmp loop\ndone:\tsjmp done\n", 0, "did not reach done: halted at 0000h", true},
      {"loop:\tinc 40h\n\tsjmp loop\ndone:\tsjmp done\n", 0, "did not reach done within 500 cycles", true},
      {"\tmov a,30h\n\tmov b,#2\n\tmul ab\n\tmov 31h,a\n\tmov 32h,b\ndone:\tsjmp done\n", 0,
       "passed in 10 cycles (no points: the limits are not met)", false},
      {"\tmov a,30h\n\tsjmp $\n", 0, "no label 'done' in the program", false},
      {"\tmov a,\ndone:\tsjmp done\n", 0, "errors in the source", true},
  };
  for (const auto& c : cases) {
    const SubmissionResult r = grade_submission(e, "s.asm", c.source, draws);
    EXPECT_EQ(r.score, c.score) << c.source;
    EXPECT_EQ(r.max_score, 3);
    ASSERT_EQ(r.tests.size(), 2u);
    EXPECT_EQ(r.tests[1].output, c.output) << c.source;
    EXPECT_EQ(r.limit_faults.empty(), c.limits) << c.source;
  }
  // A source with errors keeps kasm51's errors for the report.
  const SubmissionResult broken = grade_submission(e, "s.asm", "\tmov a,\n", draws);
  EXPECT_NE(broken.console.find("1:  bad operand"), std::string::npos) << broken.console;
  EXPECT_NE(person_report(e, broken).find("bad operand"), std::string::npos);
  // Intel HEX is read as bytes: no labels to stop at.
  const SubmissionResult hex = grade_submission(e, "s.hex", ":0100000000FF\n:00000001FF\n", draws);
  EXPECT_TRUE(hex.readable);
  EXPECT_EQ(hex.limit_faults, std::vector<std::string>{"no source, so no label done"});
  EXPECT_FALSE(grade_submission(e, "s.hex", ":01000000", draws).readable);
}

// On the default board: a button pressed at a time the draw gives, a
// byte from the serial line, the LEDs and the glass read at the end.
constexpr char kButton[] =
    "[exercise]\ntitle = \"Wait for the button\"\ntask = \"Light P1's LEDs from the serial byte once P3.2 is pressed.\"\n"
    "board = \"default\"\n"
    "[[test]]\nname = \"pressed\"\nrandom = { t = \"2..5\" }\nat = [\"{t}ms:press=P3.2\"]\nserial_in = \"\\u000f\"\n"
    "until = \"done\"\ncycles = 10000\nexpect = \"leds=0Fh cycles>={t*1000} lcd.line1=\\\"\\\"\"\n"
    "[[test]]\nname = \"never pressed\"\nuntil = \"done\"\ncycles = 10000\nexpect = \"leds=0\"\n";

TEST(Grader, OnTheBoard) {
  Exercise e;
  std::string error;
  ASSERT_TRUE(read_exercise("button.toml", kButton, nullptr, e, error)) << error;
  const auto draws = draw_for_tests(e, 1);
  // The drawn time is taken from the same draws that the grading uses, so the cycle counts
  // expected below follow the draw instead of assuming one value.
  const int64_t t = draws[0].at("t");
  // Waits for the button, then for the byte; the LEDs light where a pin is low.
  const char* source =
      "\tmov scon,#50h\n\tmov tmod,#20h\n\tmov th1,#0FDh\n\tsetb tr1\n"
      "wait:\tjb p3.2,wait\nbyte:\tjnb ri,byte\n\tmov a,sbuf\n\tcpl a\n\tmov p1,a\ndone:\tsjmp done\n";
  const SubmissionResult r = grade_submission(e, "b.asm", source, draws);
  // The received 0Fh is complemented to F0h before it goes to P1, which pulls the four lower pins
  // low and so gives leds=0Fh.
  EXPECT_TRUE(r.tests[0].passed) << person_report(e, r);
  // A board of its own for each test: the button the first pressed (and
  // never let go) is not pressed in the second.
  EXPECT_EQ(r.tests[1].output, "did not reach done within 10000 cycles");
  EXPECT_GE(r.tests[0].cycles, static_cast<uint64_t>(t * 1000));
  // A board item that differs shows as the rest, with what was found, in
  // every report.
  const SubmissionResult lit = grade_submission(e, "l.asm", "\tmov p1,#0\ndone:\tsjmp done\n", draws);
  // Writing 0 to P1 lights all eight LEDs, and the program reaches its label after 2 cycles, long
  // before the button. The blank LCD line matches, so just two of the three expectations are
  // listed.
  EXPECT_EQ(lit.tests[0].output, "expected leds=0Fh (found 0FFh); expected cycles>=" + std::to_string(t * 1000) +
                                     " (found 2)");
  EXPECT_EQ(lit.tests[1].output, "expected leds=0 (found 0FFh)");
  const nlohmann::json json = nlohmann::json::parse(results_json(lit));
  // Index 2 is the second test, because the limits take the first place in the array.
  EXPECT_EQ(json["tests"][2]["output"], "expected leds=0 (found 0FFh)");
  EXPECT_NE(junit_report(e, {lit}).find("<failure message=\"expected leds=0 (found 0FFh) (0/1 points"), std::string::npos);
}

TEST(Grader, Reports) {
  const Exercise e = double_exercise();
  const auto draws = draw_for_tests(e, 3);
  // The second name holds a comma, a space and quotes, so that the CSV quoting and the XML
  // escaping are both put to work. Its program does nothing, which fails both tests while the
  // limits stay met.
  std::vector<SubmissionResult> results{grade_submission(e, "good.asm", kGood, draws),
                                        grade_submission(e, "a, \"b\".asm", "done:\tsjmp done\n", draws)};
  const nlohmann::json json = nlohmann::json::parse(results_json(results[1]));
  EXPECT_EQ(json["score"], 0);
  EXPECT_EQ(json["max_score"], 3);
  ASSERT_EQ(json["tests"].size(), 3u);
  EXPECT_EQ(json["tests"][0]["name"], "limits");
  EXPECT_EQ(json["tests"][1]["name"], "five");
  EXPECT_EQ(json["tests"][1]["visibility"], "visible");
  EXPECT_EQ(json["tests"][2]["visibility"], "hidden");
  EXPECT_EQ(json["tests"][2]["max_score"], 2);
  EXPECT_EQ(json["tests"][1]["output"], "expected iram[31h]=10 (found 00h)");

  EXPECT_EQ(csv_report(e, results),
            "submission,five,any byte,limits,score,max_score\n"
            "good.asm,1,2,met,3,3\n"
            "\"a, \"\"b\"\".asm\",0,0,met,0,3\n");
  const std::string junit = junit_report(e, results);
  // Each submission counts its two tests and the limits, so two submissions make 6. The 2 failures
  // are the idle program's tests; its limits pass.
  EXPECT_NE(junit.find("<testsuites name=\"Double a byte\" tests=\"6\" failures=\"2\">"), std::string::npos) << junit;
  EXPECT_NE(junit.find("<testsuite name=\"a, &quot;b&quot;.asm\" tests=\"3\" failures=\"2\">"), std::string::npos);
  EXPECT_NE(junit.find("<testcase classname=\"good.asm\" name=\"limits\">"), std::string::npos);
  EXPECT_NE(junit.find("<failure message=\"expected iram[31h]=10 (found 00h)"), std::string::npos);
}

TEST(GraderCommand, ExitStatusesAndFiles) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "kasm51_grader_command";
  std::filesystem::create_directories(dir);
  // Writes in binary mode so that line ends stay as given, and returns the full path, which is
  // also the name that the reports show for the submission.
  auto put = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  const std::string ex = put("double.toml", kDouble), good = put("good.asm", kGood),
                    bad = put("bad.asm", "done:\tsjmp done\n"), broken = put("broken.toml", "[exercise]\ntitle = 1\n");
  // Goes in through run_sim_command, so that handing --test on to the grader is covered as well.
  // The input stream is empty.
  auto run = [](std::vector<std::string> args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    std::istringstream in;
    const int status = run_sim_command(args, o, e, in);
    out = o.str();
    err = e.str();
    return status;
  };
  std::string out, err;
  const std::string json = (dir / "results.json").string(), csv = (dir / "grades.csv").string();
  EXPECT_EQ(run({"--test", ex, good, "--seed", "5", "--results-json", json}, out, err), 0) << err;
  // The first line is cut off and compared separately below, as it carries the seed rather than
  // the result of the submission.
  EXPECT_EQ(out.substr(out.find('\n') + 1),
            good + ": Double a byte\n"
                   "  PASS five: 1/1, 6 cycles\n"
                   "  PASS any byte (hidden): 2/2, 6 cycles\n"
                   "  PASS limits: 12 bytes of code (at most 64); every limit met\n"
                   "  total 3/3\n");
  EXPECT_EQ(out.substr(0, out.find('\n')), "Double a byte: 2 tests, seed 5");
  EXPECT_EQ(nlohmann::json::parse(slurp(json))["score"], 3);
  // Gives the options in their joined form and after the submissions, where the first run had the
  // value as a separate argument. One failing program is enough for status 1.
  EXPECT_EQ(run({"--test=" + ex, good, bad, "--csv", csv, "--seed=5"}, out, err), 1) << err;
  EXPECT_EQ(slurp(csv).substr(slurp(csv).find('\n') + 1), good + ",1,2,met,3,3\n" + bad + ",0,0,met,0,3\n");
  // A file that is not there gives status 2 even though the other submission earns full marks.
  EXPECT_EQ(run({"--test", ex, good, (dir / "gone.asm").string()}, out, err), 2);
  EXPECT_NE(err.find("gone.asm: No such file or directory"), std::string::npos) << err;
  EXPECT_EQ(run({"--test", (dir / "broken.toml").string(), good}, out, err), 2);
  EXPECT_EQ(err, "kasm51-sim: " + broken + ":2: 'title' must be a text\n");
  // The last three runs are refused for their arguments: a results file for two submissions, no
  // submission at all, and an option that does not belong to --test.
  EXPECT_EQ(run({"--test", ex, good, bad, "--results-json", json}, out, err), 2);
  EXPECT_EQ(run({"--test", ex}, out, err), 2);
  EXPECT_EQ(run({"--test", ex, good, "--steps", "5"}, out, err), 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kasm51
