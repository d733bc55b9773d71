// The page's requests on exercises, over tools/exercise, tools/grader and
// tools/exercise_share.
#include "web_exercise.h"

#include <map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/exercise.h"
#include "tools/exercise_share.h"
#include "tools/grader.h"
#include "tools/sim_command.h"
#include "tools/sim_program.h"

namespace kasm51::web {

namespace {

using Json = nlohmann::json;

// The longest exercise or source taken, as kasm51-sim --test takes them.
constexpr std::size_t kMaxText = std::size_t{16} << 20;

// The dump has no indent, so an answer is one line of text. With the library's default handler, a
// byte that is no UTF-8 would make dump throw instead of giving an answer.
std::string answer(const Json& j) {
  // A serial line's bytes that are no UTF-8 are shown replaced.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string refused(const std::string& why) { return answer({{"ok", false}, {"fault", why}}); }

// A missing key and a value of another type both read as empty, so callers see no difference: a
// seed sent as the number 7 rather than "7" is refused just like one left out.
std::string text_of(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The exercise of a request, read as the grader reads its file: the
// starter named in it is one of the files the page was given.
bool read_request_exercise(const Json& request, Exercise& e, std::string& error) {
  const auto it = request.find("exercise");
  if (it == request.end() || !it->is_object()) {
    error = "no exercise is open";
    return false;
  }
  const std::string name = text_of(*it, "name"), text = text_of(*it, "text");
  if (text.size() > kMaxText) {
    error = name + ": too long for an exercise";
    return false;
  }
  // Entries whose content is no string are skipped, and a starter naming one is then reported as
  // not opened.
  std::map<std::string, std::string> files;
  if (const auto f = it->find("files"); f != it->end() && f->is_object())
    for (const auto& [file, content] : f->items())
      if (content.is_string()) files[file] = content.get<std::string>();
  const ReadBeside beside = [&](const std::string& wanted, std::string& content, std::string& why) {
    // Only the part after the last slash is looked up: "lib/start.asm" finds "start.asm". Without
    // a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string base = wanted.substr(wanted.rfind('/') + 1);
    const auto found = files.find(base);
    if (found == files.end()) {
      why = "not among the files opened: choose it together with the exercise";
      return false;
    }
    content = found->second;
    return true;
  };
  return read_exercise(name.empty() ? "exercise.toml" : name, text, beside, e, error);
}

// The visible tests of `e` alone, with the names the grader draws for
// them from `seed` over the whole file (a hidden test before one changes
// none of its values).
struct Visible {
  Exercise exercise;
  // Runs parallel to exercise.tests: draws[i] holds the names of tests[i], so both must be
  // filtered together.
  std::vector<std::map<std::string, int64_t>> draws;
};

Visible visible_part(const Exercise& e, uint64_t seed) {
  Visible v;
  // Copying the whole exercise first keeps its other settings, such as clock and board, the same
  // for the visible tests.
  v.exercise = e;
  v.exercise.tests.clear();
  const auto draws = draw_for_tests(e, seed);
  for (std::size_t i = 0; i < e.tests.size(); ++i) {
    if (e.tests[i].hidden) continue;
    // With tests visible, hidden, visible, entries 0 and 2 are kept and become 0 and 1. The test
    // index in requests and report lines counts in this shortened list.
    v.exercise.tests.push_back(e.tests[i]);
    v.draws.push_back(draws[i]);
  }
  return v;
}

// Success is told apart from the value because 0 is a seed like any other.
bool read_seed(const Json& request, uint64_t& seed) {
  const std::string text = text_of(request, "seed");
  return !text.empty() && read_sim_number(text, seed);
}

std::string source_name(const Json& request) {
  const std::string name = text_of(request, "sourceName");
  return name.empty() ? "program.asm" : name;
}

std::string open(const Exercise& e) {
  Json tests = Json::array();
  int hidden = 0;
  for (const ExerciseTest& t : e.tests) {
    // Hidden tests leave here as a count alone; their names and points stay out of the answer.
    if (t.hidden) ++hidden;
    else tests.push_back({{"name", t.name}, {"points", t.points}});
  }
  Json j = {{"ok", true},
            {"title", e.title},
            {"task", e.task},
            {"starter", e.starter},
            {"chip", e.chip == sim::Chip::k8052 ? "8052" : "8051"},
            {"tests", tests},
            {"hidden", hidden},
            {"link", ""}};
  if (tests.empty()) j["linkFault"] = "the exercise has no visible test to share";
  else j["link"] = shared_exercise_text(e);
  return answer(j);
}

const char* kind_name(ReportLine::Kind kind) {
  // Indexed by the enum's value, so the order must match ReportLine::Kind, and a new kind needs
  // its name here.
  static constexpr const char* kNames[] = {"fault", "console", "test", "limits", "total"};
  return kNames[kind];
}

std::string check(const Exercise& e, const std::string& name, const std::string& source, uint64_t seed) {
  const Visible v = visible_part(e, seed);
  const SubmissionResult r = grade_submission(v.exercise, name, source, v.draws);
  Json lines = Json::array();
  for (const ReportLine& line : report_lines(v.exercise, r))
    lines.push_back({{"kind", kind_name(line.kind)}, {"test", line.test}, {"passed", line.passed}, {"text", line.text}});
  // The seed goes back as text because a JavaScript number is exact only up to 2^53:
  // 9007199254740993 would be read as 9007199254740992. Score and max cover the visible tests
  // alone.
  return answer({{"ok", true},
                 {"seed", std::to_string(seed)},
                 {"lines", lines},
                 {"score", r.score},
                 {"max", r.max_score}});
}

// The index and the program are checked before the machine is touched, so those refusals leave the
// session and the page's board as they were. Refusals after start_test do not put the earlier
// state back.
std::string begin_test(const Exercise& e, const std::string& name, const std::string& source, uint64_t seed,
                       int index, SimSession& live, PageBoard& board) {
  const Visible v = visible_part(e, seed);
  if (index < 0 || static_cast<std::size_t>(index) >= v.exercise.tests.size()) return refused("no such test");
  SimProgram program;
  std::string error;
  if (!read_program(name, source, program, error))
    return refused(program.console.empty() ? error : error + "\n" + program.console);
  TestStart start;
  if (!start_test(live.session, v.exercise, v.exercise.tests[static_cast<std::size_t>(index)], program,
                  v.draws[static_cast<std::size_t>(index)], start, error))
    return refused(error);
  // The test's board goes with `start`: the page's own board takes its
  // place on the pins, made as the grader makes it (from power-on, at the
  // exercise's clock, with the test's stimulus, its braces read).
  live.session.attach(nullptr);
  const ExerciseTest& t = v.exercise.tests[static_cast<std::size_t>(index)];
  // Empty when the test runs without a board; set_board then takes off whichever board the page
  // had before.
  const std::string board_text = !start.board ? "" : v.exercise.board == "default" ? "default" : v.exercise.board_text;
  std::string stimulus;
  for (const std::string& item : t.at) {
    std::string expanded;
    if (!expand_braces(item, v.draws[static_cast<std::size_t>(index)], expanded, error)) return refused(error);
    // The newline ends the item, since set_stimulus reads one item a line.
    stimulus += expanded + "\n";
  }
  std::string fault = set_board(live, board, board_text, static_cast<double>(v.exercise.clock_hz));
  // The stimulus is tried only once the board is accepted, because its keys are looked up on that
  // board. The fallback text matters: an empty fault counts as success below.
  if (fault.empty() && !stimulus.empty() && !set_stimulus(live, board, stimulus, fault) && fault.empty())
    fault = "the test's stimulus cannot be set";
  if (!fault.empty()) return refused(fault);
  // The run begins after board and stimulus are in place, so its first slice already sees them. A
  // program already at the label has nothing to run up to, and the page learns this from "begun"
  // being false.
  if (!start.at_label) live.session.begin(std::move(start.request));
  // Parsed back so that the parts nest in the answer as an array, not as a quoted string.
  Json parts = Json::parse(board_parts(board), nullptr, false);
  if (parts.is_discarded()) parts = Json::array();
  return answer({{"ok", true}, {"begun", !start.at_label}, {"board", board_text}, {"boardParts", parts}});
}

}  // namespace

std::string exercise_request(std::string_view text, SimSession& live, PageBoard& board) {
  // Parsing with exceptions off gives a discarded value for bad text, which is refused like any
  // other fault.
  const Json request = Json::parse(text, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return refused("the request is no JSON object");
  const std::string op = text_of(request, "op");
  // The exercise is read afresh from each request and not kept between them, so "check" and "test"
  // must carry it again, and the same seed if their values are to agree.
  Exercise e;
  std::string error;
  if (!read_request_exercise(request, e, error)) return refused(error);
  // Answered before source and seed are looked at, since opening needs neither.
  if (op == "open") return open(e);
  const std::string source = text_of(request, "source");
  if (source.size() > kMaxText) return refused("too long for a program");
  uint64_t seed = 0;
  if (!read_seed(request, seed)) return refused("the seed must be a whole number");
  if (op == "check") return check(e, source_name(request), source, seed);
  if (op == "test") {
    const auto it = request.find("test");
    // A missing index, or one such as 1.5 or "1", becomes -1, which begin_test refuses.
    const int index = it != request.end() && it->is_number_integer() ? it->get<int>() : -1;
    return begin_test(e, source_name(request), source, seed, index, live, board);
  }
  return refused("unknown request '" + op + "'");
}

}  // namespace kasm51::web
