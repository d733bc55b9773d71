// The grader of exercises: every test of an Exercise run on a submission
// through a sim::Session (load, setup, run until the label within the
// cycle budget, the expectations checked), the limits checked, and the
// reports: for a person, JUnit XML, a course platform's results file
// (JSON) and CSV. The command kasm51-sim --test runs it on files.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/machine_link.h"
#include "sim/session.h"
#include "tools/exercise.h"
#include "tools/sim_program.h"

namespace kasm51 {

struct TestResult {
  std::string name;
  bool hidden = false;
  bool passed = false;
  int score = 0, max_score = 0;
  uint64_t cycles = 0;
  std::string output;  // what differed, or what the run did
};

struct SubmissionResult {
  std::string name;
  bool readable = true;    // false: the file or its bytes could not be read
  std::string fault;       // why not, or "errors in the source"
  std::string console;     // kasm51's errors, for a source with errors
  uint64_t code_bytes = 0;
  std::vector<std::string> limit_faults;  // empty: every limit is met
  std::vector<TestResult> tests;
  int score = 0, max_score = 0;
  bool all_passed() const;
};

// The names drawn for each test of `exercise` from `seed`, the same for
// every submission of one grading.
std::vector<std::map<std::string, int64_t>> draw_for_tests(const Exercise& exercise, uint64_t seed);

// Grades the program `name` whose text is `text` (a source, an object file
// or Intel HEX). A source with errors scores 0 with kasm51's errors kept;
// bytes that cannot be read leave readable false.
SubmissionResult grade_submission(const Exercise& exercise, const std::string& name, std::string_view text,
                                  const std::vector<std::map<std::string, int64_t>>& draws);

// A submission that cannot be read: every test at 0 points.
SubmissionResult unreadable_submission(const Exercise& exercise, const std::string& name, const std::string& fault);

// What start_test leaves for the run of a test: the run to make (the
// cycle budget, the test's label as its breakpoint), the items to check
// where it ends, and whether the label is where the program starts (it is
// then reached without a run).
struct TestStart {
  sim::RunRequest request;
  std::vector<ExpectItem> expect;
  bool at_label = false;
  // The test's board from power-on and its link, attached to the session,
  // when the exercise has a board: the session holds the link, so it is
  // detached (attach(nullptr)) before these go.
  std::unique_ptr<board::Board> board;
  std::unique_ptr<board::BoardLink> link;
};

// Sets `session` up for test `t` of `e` as the grader runs it: `program`
// loaded from reset, the pins driven, the setup written, the serial bytes
// fed, the texts read with the drawn `names`. False, with why in `error`,
// when a text or the test's label cannot be read. A debugger runs
// start.request to see the test where it fails.
bool start_test(sim::Session& session, const Exercise& e, const ExerciseTest& t, const SimProgram& program,
                const std::map<std::string, int64_t>& names, TestStart& start, std::string& error);

// The person's report of one submission, line by line, as data: why it
// was not graded (and kasm51's errors, as they were printed), or each test
// (`test`: its index in the exercise) and the limits; then the total.
struct ReportLine {
  enum Kind { kFault, kConsole, kTest, kLimits, kTotal } kind;
  int test = -1;
  bool passed = false;
  std::string text;  // without the report's indent or line end
};
std::vector<ReportLine> report_lines(const Exercise& exercise, const SubmissionResult& result);

// The reports.
std::string person_report(const Exercise& exercise, const SubmissionResult& result);
std::string junit_report(const Exercise& exercise, const std::vector<SubmissionResult>& results);
std::string results_json(const SubmissionResult& result);
std::string csv_report(const Exercise& exercise, const std::vector<SubmissionResult>& results);

// kasm51-sim --test EXERCISE SUBMISSION... [--junit FILE] [--results-json
// FILE] [--csv FILE] [--seed N]: the person's report on `out`, faults on
// `err`. Returns 0 when every test of every submission passes, 1 when any
// fails, 2 when the exercise, a submission or an option cannot be read or
// a report cannot be written.
int run_grader_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kasm51
