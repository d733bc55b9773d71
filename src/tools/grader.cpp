// grade_submission on the session, the four reports and the command.
#include "tools/grader.h"

#include <cstdio>
#include <ostream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/text_case.h"
#include "board/machine_link.h"
#include "hex/file_io.h"
#include "isa/disassemble.h"
#include "sim/session.h"
#include "tools/sim_expect.h"
#include "tools/sim_expression.h"

namespace kasm51 {

namespace {

// Grades submitted programs against an exercise and turns the results into reports. The command
// reads the exercise, draws the tests' names once, and hands each submission to grade_submission,
// which checks the limits and then runs the tests one after another on a single simulator session.
// For each test start_test does the reading and the preparation, and run_test makes the run,
// detaches the board and compares the end state. A broken limit does not stop the tests: they
// still run and keep their outcome, but earn no points. The filled SubmissionResult is all that
// the reports and the exit status are made from.
constexpr char kProgram[] = "kasm51-sim: ";
// The longest exercise or submission read.
constexpr std::size_t kMaxText = std::size_t{16} << 20;

// ---- one test ----------------------------------------------------------

// A setup item written into the machine, as the debugger writes a place
// (its value already checked against the place by the setup's reader;
// the counts and board items are refused there).
void apply_setup(sim::Session& s, const ExpectItem& item) {
  std::string unused;
  write_place(s, StatePlace{item.what, item.address, ~uint64_t{0}}, static_cast<int64_t>(item.value), unused);
}

// The separator goes in only once something has been written, so an empty list gives an empty text
// and an empty first part leaves no separator behind it.
std::string join(const std::vector<std::string>& parts, const char* between) {
  std::string all;
  for (const std::string& p : parts) {
    if (!all.empty()) all += between;
    all += p;
  }
  return all;
}

// What the board's parts noted in a failed test (an LCD's write lost while
// it was busy), the first few: often the reason the read-out differs.
void add_notes(const board::Board& board, std::vector<std::string>& faults) {
  constexpr std::size_t kShown = 3;
  const std::vector<board::Note> notes = board.notes();
  for (std::size_t i = 0; i < notes.size() && i < kShown; ++i)
    faults.push_back("note at " + std::to_string(notes[i].cycle) + ": " + notes[i].part + ": " + notes[i].text);
  // The shown notes and this count add up to note_count(): with 5 notes recorded, three are listed
  // and the line says 2 more.
  if (board.note_count() > kShown) faults.push_back(std::to_string(board.note_count() - kShown) + " more notes");
}

// A test that cannot be set up returns early with passed false, score 0 and 0 cycles, the error as
// its output. Otherwise the stop reason decides first, and the expectations are looked at only
// when the run ended where the test wanted it to.
TestResult run_test(sim::Session& session, const Exercise& e, const ExerciseTest& t, const SimProgram& program,
                    const std::map<std::string, int64_t>& names) {
  TestResult r;
  r.name = t.name;
  r.hidden = t.hidden;
  r.max_score = t.points;
  std::string error;
  TestStart start;
  if (!start_test(session, e, t, program, names, start, error)) {
    r.output = error;
    return r;
  }
  const std::vector<ExpectItem>& expect_items = start.expect;
  const board::Board* on_board = start.board.get();
  // A program that starts on the label counts as stopped there without a run, at the state the
  // setup left. Otherwise the request is moved into the run, so start.request must not be read
  // after this line.
  const sim::Stop stop = start.at_label ? sim::Stop::kBreakpoint : session.run(std::move(start.request));
  // The session holds a link owned by start, which is destroyed when this function returns, so it
  // is detached on the way to every later return. The board itself lives on until then, for the
  // expectations and the notes below.
  session.attach(nullptr);
  const sim::Machine& m = session.state();
  r.cycles = m.cycles;
  std::vector<std::string> faults;
  // A spent budget is a failure whether or not the test names a label, and no expectation is
  // checked then, because the state at that moment is only where the budget happened to run out.
  if (stop == sim::Stop::kCycles) {
    faults.push_back(t.until.empty() ? "did not stop within " + std::to_string(t.cycles) + " cycles"
                                     : "did not reach " + t.until + " within " + std::to_string(t.cycles) +
                                           " cycles");
  } else if (!t.until.empty() && stop != sim::Stop::kBreakpoint) {
    faults.push_back("did not reach " + t.until + ": " + sim::stop_message(m));
  } else {
    // Reached by a stop at the label, or, in a test without one, by any stop other than the spent
    // budget. Each expectation that differs adds its own fault, so one output can list several.
    for (const std::string& f : failed_expectations(m, expect_items, on_board)) faults.push_back("expected " + f);
  }
  // Notes are added only to a test that has already failed: a note by itself costs no points, and
  // this has to come before passed is worked out from the faults.
  if (!faults.empty() && on_board) add_notes(*on_board, faults);
  r.passed = faults.empty();
  // Points are all or nothing: one differing expectation out of several loses the whole of
  // t.points.
  r.score = r.passed ? t.points : 0;
  r.output = r.passed ? "passed in " + std::to_string(m.cycles) + " cycles" : join(faults, "; ");
  return r;
}

// ---- the limits --------------------------------------------------------

// The mnemonic of a statement's text: its first word that is one, a label
// before it passed over.
std::string statement_mnemonic(std::string_view text) {
  std::size_t i = 0;
  // Two rounds allow for one label and one mnemonic: in "loop: inc 40h" the first word ends at the
  // colon and is skipped, and the second round returns "inc". A word also ends at a semicolon, so
  // a line holding only a comment gives an empty text, as does a label standing alone.
  for (int word = 0; word < 2 && i < text.size(); ++word) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ':' && text[end] != ';') ++end;
    const std::string w = ascii_lower(text.substr(i, end - i));
    if (end < text.size() && text[end] == ':') {
      i = end + 1;  // a label
      continue;
    }
    return w;
  }
  return {};
}

// Gathers every broken limit instead of stopping at the first, so that a report can name them
// together. An empty result means that all of them are met, and the callers test for just that.
std::vector<std::string> limit_faults(const Exercise& e, const SimProgram& program, uint64_t code_bytes) {
  std::vector<std::string> faults;
  // Zero stands for no size limit. A program of exactly the maximum passes: with a limit of 64, 64
  // bytes are accepted and 65 are a fault.
  if (e.max_code_bytes != 0 && code_bytes > e.max_code_bytes)
    faults.push_back(std::to_string(code_bytes) + " bytes of code, more than " + std::to_string(e.max_code_bytes));
  std::vector<std::string> used;
  // The comparison is exact and both callers pass the mnemonic in lower case, so a forbidden name
  // matches only when it is held in lower case too. Each use is recorded with its address, so a
  // mnemonic used twice is listed twice.
  auto note = [&](const std::string& mnemonic, uint16_t address) {
    for (const std::string& f : e.forbidden)
      if (f == mnemonic) used.push_back(ascii_upper(f) + " at " + address_text(address));
  };
  if (!e.forbidden.empty()) {
    if (program.from_source) {
      for (const auto& [address, text] : program.lines) note(statement_mnemonic(text), address);
    } else {
      // No source: the bytes read as instructions from the start of each piece.
      for (const hex::HexSegment& seg : program.segments)
        for (std::size_t at = 0; at < seg.bytes.size();) {
          const auto d = isa::disassemble(static_cast<uint16_t>(seg.address + at),
                                          std::span(seg.bytes).subspan(at), e.chip == sim::Chip::k8052);
          // The mnemonic is the text before the first space. For an instruction without operands
          // find returns npos, and substr then keeps the whole text.
          note(ascii_lower(d.text.substr(0, d.text.find(' '))), static_cast<uint16_t>(seg.address + at));
          // The step is the length of the instruction just decoded, so the reading goes straight
          // through the piece and does not follow jumps. A length of zero would never end the
          // loop.
          at += d.length;
        }
    }
    if (!used.empty()) faults.push_back("uses what the task forbids: " + join(used, ", "));
  }
  std::vector<std::string> missing;
  for (const std::string& label : e.labels) {
    uint16_t address = 0;
    std::string error;
    // Only whether the label resolves matters here; the address and the error text are dropped,
    // and the missing labels are joined into a single fault below.
    if (!resolve_stop(label, program, address, error)) missing.push_back(label);
  }
  if (!missing.empty())
    faults.push_back((program.from_source ? "no label " : "no source, so no label ") + join(missing, ", "));
  return faults;
}

// ---- reports -------------------------------------------------------------

std::string xml_text(std::string_view text) {
  std::string out;
  // The bytes are taken as unsigned so that those from 80h up, as in UTF-8 names, pass through
  // unchanged. Where char is signed they would be negative, compare below 0x20 and come out as
  // question marks.
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // XML 1.0 has no other control characters.
        out += c < 0x20 && c != '\n' && c != '\t' && c != '\r' ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

// Quotes a field only when it holds a comma, a quote or a line end, and doubles each quote inside
// it: the name a, "b".asm becomes "a, ""b"".asm" with the outer quotes included.
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string limits_text(const Exercise& e, const SubmissionResult& r) {
  if (!r.limit_faults.empty()) return "limits not met: " + join(r.limit_faults, "; ");
  std::string text = std::to_string(r.code_bytes) + " bytes of code";
  if (e.max_code_bytes != 0) text += " (at most " + std::to_string(e.max_code_bytes) + ")";
  return text + "; every limit met";
}

// The whole of a submission that could not be graded, in a line.
std::string not_graded(const SubmissionResult& r) {
  // A source with errors is readable, so its fault is followed by the assembler's own lines; this
  // text can therefore run over several lines, which junit_report allows for.
  return r.readable ? r.fault + (r.console.empty() ? "" : "\n" + r.console) : "cannot be read: " + r.fault;
}

// Readable alone is not enough: a source with errors is readable but has a fault. Its limits were
// never checked, so an empty limit_faults says nothing until this has been asked.
bool graded(const SubmissionResult& r) { return r.readable && r.fault.empty(); }

}  // namespace

// Every way to fail comes before session.load, so a false return leaves the session as it was. On
// success the caller must keep start alive until it has detached the session, as the attached link
// belongs to start.
bool start_test(sim::Session& session, const Exercise& e, const ExerciseTest& t, const SimProgram& program,
                const std::map<std::string, int64_t>& names, TestStart& start, std::string& error) {
  std::string setup, expect, serial;
  std::vector<ExpectItem> setup_items;
  // Clears whatever an earlier call left. A link still held in start is destroyed here, so the
  // session must have been detached from it already.
  start = TestStart{};
  // A board of the test's own, from power-on, as the machine starts.
  if (std::optional<board::Board> board = exercise_board(e)) start.board = std::make_unique<board::Board>(std::move(*board));
  // The texts were read with the ends of the ranges when the file was
  // read; a value between them cannot fail, but is checked all the same.
  if (!expand_braces(t.setup, names, setup, error) || !parse_setup(setup, e.chip, setup_items, error) ||
      !expand_braces(t.expect, names, expect, error) ||
      !parse_expect_items(expect, e.chip, start.expect, error, start.board.get()) ||
      !expand_braces(t.serial_in, names, serial, error) ||
      (start.board && !schedule_stimulus(t.at, names, *start.board, error)))
    return false;
  start.request.cycles = t.cycles;
  if (!t.until.empty()) {
    uint16_t address = 0;
    // The label is resolved in the submission's own program, so a missing one fails just this
    // test, with the resolver's error as its output.
    if (!resolve_stop(t.until, program, address, error)) return false;
    start.request.breakpoints.push_back(address);
  }
  session.load(program.segments, e.chip);
  // The session is used again for the next test, so all four ports get a known drive before the
  // pins of this test are laid over it; otherwise a pin driven for one test could still be driven
  // in the next.
  for (int port = 0; port < 4; ++port) session.drive_port(port, 0xFF);
  for (const PinDrive& p : t.pins) session.drive_port(p.port, p.value, p.mask);
  // The setup is written after the load, which starts the machine from reset; written before it,
  // the values would not be there when the program runs.
  for (const ExpectItem& item : setup_items) apply_setup(session, item);
  session.feed_serial(std::span(reinterpret_cast<const uint8_t*>(serial.data()), serial.size()));
  // The board on the pins, after the outside drive it is held with.
  if (start.board) {
    board::Ports held;
    for (int p = 0; p < 4; ++p) held[static_cast<std::size_t>(p)] = session.drive(p);
    start.link = std::make_unique<board::BoardLink>(*start.board, nullptr, held);
    session.attach(start.link.get());
  }
  // A label at the start is reached at once: the run would pass it.
  start.at_label = !start.request.breakpoints.empty() && session.state().pc == start.request.breakpoints[0];
  return true;
}

// Each test still gets an entry, with its points as the maximum, so the totals and the CSV columns
// of an unreadable submission line up with those of the others.
SubmissionResult unreadable_submission(const Exercise& e, const std::string& name, const std::string& fault) {
  SubmissionResult r;
  r.name = name;
  r.readable = false;
  r.fault = fault;
  for (const ExerciseTest& t : e.tests) {
    r.max_score += t.points;
    r.tests.push_back(TestResult{t.name, t.hidden, false, 0, t.points, 0, "cannot be read: " + fault});
  }
  return r;
}

// Asks for more than a full set of passed tests: when a limit is broken the tests keep passed true
// and only lose their points, so the limits have to be tested separately.
bool SubmissionResult::all_passed() const {
  if (!graded(*this) || !limit_faults.empty()) return false;
  for (const TestResult& t : tests)
    if (!t.passed) return false;
  return true;
}

std::vector<std::map<std::string, int64_t>> draw_for_tests(const Exercise& exercise, uint64_t seed) {
  std::vector<std::map<std::string, int64_t>> draws;
  // Each test's draw starts from a seed of its own, made from its position, so two tests with the
  // same ranges do not share one seed. The sum wraps modulo 2^64, which is well defined for
  // unsigned numbers. Moving a test within the exercise changes what a given seed draws for it.
  for (std::size_t i = 0; i < exercise.tests.size(); ++i)
    draws.push_back(draw_names(exercise.tests[i].random, seed + 0x632BE59BD9B4E019ull * (i + 1)));
  return draws;
}

SubmissionResult grade_submission(const Exercise& e, const std::string& name, std::string_view text,
                                  const std::vector<std::map<std::string, int64_t>>& draws) {
  SubmissionResult r;
  r.name = name;
  for (const ExerciseTest& t : e.tests) r.max_score += t.points;
  SimProgram program;
  std::string error;
  if (!read_program(name, text, program, error)) {
    // from_source separates two failures. Bytes that are no program make the submission
    // unreadable, which the command turns into status 2. A source with errors stays readable,
    // scores 0 on every test and leads to status 1.
    if (!program.from_source) return unreadable_submission(e, name, error);
    r.fault = "errors in the source";
    r.console = program.console;
    for (const ExerciseTest& t : e.tests) r.tests.push_back(TestResult{t.name, t.hidden, false, 0, t.points, 0, r.fault});
    return r;
  }
  for (const hex::HexSegment& seg : program.segments) r.code_bytes += seg.bytes.size();
  r.limit_faults = limit_faults(e, program, r.code_bytes);
  sim::Session session;
  for (std::size_t i = 0; i < e.tests.size(); ++i) {
    // A list of draws shorter than the tests is not an error: the tests beyond its end run with no
    // drawn names.
    TestResult t = run_test(session, e, e.tests[i], program, i < draws.size() ? draws[i] : std::map<std::string, int64_t>{});
    // passed stays true here, so a report can read PASS with 0 of 2 points, and the added words
    // say why. A test that scored 0 anyway keeps its output as it is.
    if (!r.limit_faults.empty() && t.score != 0) {
      t.score = 0;
      t.output += " (no points: the limits are not met)";
    }
    r.score += t.score;
    r.tests.push_back(std::move(t));
  }
  return r;
}

// An ungraded submission gets its fault, the assembler's lines if there are any, and the total,
// with no line for each test, since they would all repeat the same fault.
std::vector<ReportLine> report_lines(const Exercise& e, const SubmissionResult& r) {
  std::vector<ReportLine> lines;
  if (!graded(r)) {
    lines.push_back({ReportLine::kFault, -1, false, r.readable ? r.fault : "cannot be read: " + r.fault});
    if (!r.console.empty()) lines.push_back({ReportLine::kConsole, -1, false, r.console});
  } else {
    for (std::size_t i = 0; i < r.tests.size(); ++i) {
      const TestResult& t = r.tests[i];
      std::string text = std::string(t.passed ? "PASS" : "FAIL") + " " + t.name + (t.hidden ? " (hidden)" : "") +
                         ": " + std::to_string(t.score) + "/" + std::to_string(t.max_score) + ", " +
                         std::to_string(t.cycles) + " cycles";
      // The output of a passed test is left out as long as the limits are met. With a broken limit
      // it is shown for passed tests too, since it explains the missing points.
      if (!t.passed || !r.limit_faults.empty()) text += ": " + t.output;
      lines.push_back({ReportLine::kTest, static_cast<int>(i), t.passed, std::move(text)});
    }
    lines.push_back({ReportLine::kLimits, -1, r.limit_faults.empty(),
                     std::string(r.limit_faults.empty() ? "PASS" : "FAIL") + " limits: " + limits_text(e, r)});
  }
  lines.push_back({ReportLine::kTotal, -1, r.all_passed(),
                   "total " + std::to_string(r.score) + "/" + std::to_string(r.max_score)});
  return lines;
}

std::string person_report(const Exercise& e, const SubmissionResult& r) {
  std::ostringstream out;
  out << r.name << ": " << e.title << "\n";
  for (const ReportLine& line : report_lines(e, r)) {
    if (line.kind == ReportLine::kConsole) {
      // kasm51's own lines, as it printed them.
      out << line.text;
      // The console text may already end its last line; a second line end would leave a blank line
      // before the total.
      if (!line.text.ends_with('\n')) out << "\n";
    } else {
      out << "  " << line.text << "\n";
    }
  }
  return out.str();
}

std::string junit_report(const Exercise& e, const std::vector<SubmissionResult>& results) {
  std::ostringstream out;
  int tests = 0, failures = 0;
  for (const SubmissionResult& r : results) {
    // The extra one is the "limits" test case written for each submission. It also fails when the
    // submission was not graded, so an unreadable submission to an exercise of two tests counts as
    // 3 tests and 3 failures. The sums are needed first because the outer element carries them as
    // attributes.
    tests += static_cast<int>(r.tests.size()) + 1;
    for (const TestResult& t : r.tests) failures += t.passed ? 0 : 1;
    failures += r.limit_faults.empty() && graded(r) ? 0 : 1;
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites name=\"" << xml_text(e.title) << "\" tests=\"" << tests << "\" failures=\"" << failures
      << "\">\n";
  for (const SubmissionResult& r : results) {
    int f = r.limit_faults.empty() && graded(r) ? 0 : 1;
    for (const TestResult& t : r.tests) f += t.passed ? 0 : 1;
    const std::string suite = xml_text(r.name);
    out << "  <testsuite name=\"" << suite << "\" tests=\"" << r.tests.size() + 1 << "\" failures=\"" << f
        << "\">\n";
    out << "    <properties><property name=\"score\" value=\"" << r.score << "/" << r.max_score
        << "\"/></properties>\n";
    // Escapes the name and the output itself, so callers pass plain text; suite was escaped once
    // above and must not be escaped again.
    auto testcase = [&](const std::string& name, bool passed, const std::string& output) {
      out << "    <testcase classname=\"" << suite << "\" name=\"" << xml_text(name) << "\"";
      if (passed) {
        out << "><system-out>" << xml_text(output) << "</system-out></testcase>\n";
      } else {
        // The attribute gets the first line only, while the element's body keeps the whole text,
        // such as the assembler's errors of a source that failed.
        const std::string first = output.substr(0, output.find('\n'));
        out << "><failure message=\"" << xml_text(first) << "\">" << xml_text(output) << "</failure></testcase>\n";
      }
    };
    testcase("limits", graded(r) && r.limit_faults.empty(), graded(r) ? limits_text(e, r) : not_graded(r));
    for (const TestResult& t : r.tests)
      testcase(t.name, t.passed, t.output + " (" + std::to_string(t.score) + "/" + std::to_string(t.max_score) +
                                     " points, " + std::to_string(t.cycles) + " cycles)");
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
  return out.str();
}

std::string results_json(const SubmissionResult& r) {
  // An ordered_json keeps its keys in the order they are written here. The lists of name and value
  // pairs pushed below become JSON objects, because each inner list is a pair that starts with a
  // string.
  nlohmann::ordered_json tests = nlohmann::ordered_json::array();
  // The limits first, worth no points of their own.
  tests.push_back({{"name", "limits"},
                   {"score", 0},
                   {"max_score", 0},
                   {"output", graded(r) ? (r.limit_faults.empty() ? "every limit met" : "limits not met: " + join(r.limit_faults, "; "))
                                        : not_graded(r)},
                   {"visibility", "visible"}});
  for (const TestResult& t : r.tests)
    tests.push_back({{"name", t.name},
                     {"score", t.score},
                     {"max_score", t.max_score},
                     {"output", t.output},
                     {"visibility", t.hidden ? "hidden" : "visible"}});
  nlohmann::ordered_json all = {{"score", r.score}, {"max_score", r.max_score}, {"tests", tests}};
  if (!graded(r)) all["output"] = not_graded(r);
  // Bytes of a serial line that are no UTF-8 are shown replaced.
  return all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string csv_report(const Exercise& e, const std::vector<SubmissionResult>& results) {
  std::ostringstream out;
  out << "submission";
  for (const ExerciseTest& t : e.tests) out << ',' << csv_field(t.name);
  out << ",limits,score,max_score\n";
  for (const SubmissionResult& r : results) {
    out << csv_field(r.name);
    // No names are checked against the header: the columns agree only because each result holds
    // one entry for each test, in the exercise's order.
    for (const TestResult& t : r.tests) out << ',' << t.score;
    out << ',' << (graded(r) ? (r.limit_faults.empty() ? "met" : "not met") : "not graded");
    out << ',' << r.score << ',' << r.max_score << '\n';
  }
  return out.str();
}

int run_grader_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string exercise_name, junit, json, csv;
  std::vector<std::string> submissions;
  uint64_t seed = 0;
  bool seeded = false, options_done = false;
  auto usage = [&](const std::string& what) {
    err << kProgram << what << "\n"
        << "Usage: kasm51-sim --test EXERCISE SUBMISSION... (kasm51-sim --help tells more)\n";
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i], value;
    // A lone "-" is too short to be an option and is taken as a submission, as is everything after
    // "--", so a file whose name starts with a dash can still be graded.
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      submissions.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Only the first equals sign splits, so --csv=a=b.csv names the file a=b.csv.
    const std::size_t eq = arg.find('=');
    bool has_value = false;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_value = true;
    }
    if (arg != "--test" && arg != "--junit" && arg != "--results-json" && arg != "--csv" && arg != "--seed")
      return usage("option '" + arg + "' is not one of --test's");
    if (!has_value) {
      if (i + 1 >= args.size()) return usage("option '" + arg + "' needs a value");
      value = args[++i];
    }
    // Refusing an empty value, as in --csv=, lets an empty string stand for an option not given in
    // the rest of the function.
    if (value.empty()) return usage("option '" + arg + "' needs a value");
    if (arg == "--test") {
      if (!exercise_name.empty()) return usage("more than one --test");
      exercise_name = value;
    } else if (arg == "--junit") {
      junit = value;
    } else if (arg == "--results-json") {
      json = value;
    } else if (arg == "--csv") {
      csv = value;
    } else {
      if (!read_sim_number(value, seed)) return usage("bad value '" + value + "' for --seed: a whole number");
      seeded = true;
    }
  }
  if (submissions.empty()) return usage("missing SUBMISSION");
  if (!json.empty() && submissions.size() > 1) return usage("--results-json takes one SUBMISSION");

  std::string text, reason;
  // One byte beyond the limit is asked for, so that a longer file shows itself: 16777216 bytes are
  // accepted, and a text of 16777217 is too long.
  if (!hex::read_file_prefix(exercise_name, kMaxText + 1, text, reason) || text.size() > kMaxText) {
    err << kProgram << exercise_name << ": " << (reason.empty() ? "too long for an exercise" : reason) << "\n";
    return 2;
  }
  const std::size_t slash = exercise_name.rfind('/');
  // The slash stays on the folder, so a name can be appended directly. An exercise named without a
  // folder gives an empty one, and its companion files are then looked for in the working
  // directory.
  const std::string folder = slash == std::string::npos ? "" : exercise_name.substr(0, slash + 1);
  Exercise exercise;
  std::string error;
  const ReadBeside beside = [&](const std::string& name, std::string& content, std::string& why) {
    return hex::read_file_prefix(name.starts_with("/") ? name : folder + name, kMaxText, content, why);
  };
  if (!read_exercise(exercise_name, text, beside, exercise, error)) {
    err << kProgram << error << "\n";
    return 2;
  }
  // Two draws fill the upper and the lower 32 bits. The seed is printed on the next line, so that
  // giving it back with --seed repeats the same tests.
  if (!seeded) seed = (uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  out << exercise.title << ": " << exercise.tests.size() << " tests, seed " << seed << "\n";
  const auto draws = draw_for_tests(exercise, seed);

  int status = 0;
  std::vector<SubmissionResult> results;
  for (const std::string& name : submissions) {
    SubmissionResult r;
    if (!hex::read_file_prefix(name, kMaxText + 1, text, reason) || text.size() > kMaxText) {
      r = unreadable_submission(exercise, name, reason.empty() ? "too long for a program" : reason);
    } else {
      r = grade_submission(exercise, name, text, draws);
    }
    if (!r.readable) {
      err << kProgram << name << ": " << r.fault << "\n";
      // Status 2 outranks 1 whatever the order of the submissions: this line overwrites a 1, and
      // the branch below sets 1 only while the status is still 0. Grading goes on after either.
      status = 2;
    } else if (!r.all_passed() && status == 0) {
      status = 1;
    }
    out << person_report(exercise, r);
    results.push_back(std::move(r));
  }
  if (!results.empty() && submissions.size() > 1) {
    int score = 0, max = 0;
    for (const SubmissionResult& r : results) {
      score += r.score;
      max += r.max_score;
    }
    out << submissions.size() << " submissions: " << score << "/" << max << " points in all\n";
  }
  // An empty name means that the report was not asked for. A report that cannot be written sets
  // the status to 2 but does not keep the later ones from being written.
  auto write = [&](const std::string& file, const std::string& data) {
    if (file.empty()) return;
    if (!hex::replace_file(file, data, reason)) {
      err << kProgram << file << ": " << reason << "\n";
      status = 2;
    }
  };
  write(junit, junit_report(exercise, results));
  // The results cannot be empty here, as at least one submission was required and each adds one
  // result. With --results-json there is exactly one, so the front is the whole grading.
  if (!json.empty()) write(json, results_json(results.front()));
  write(csv, csv_report(exercise, results));
  out.flush();
  return status;
}

}  // namespace kasm51
