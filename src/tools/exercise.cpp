// read_exercise (through toml++), the brace expressions and the draws.
#include "tools/exercise.h"

#include <cctype>
#include <limits>
#include <optional>

// toml++ header-only, without exceptions or formatters: every file of the
// library that includes it must configure it alike, or their inline
// functions differ under one name.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "base/text_case.h"
#include "board/board_file.h"
#include "isa/instructions.h"

namespace kasm51 {

namespace {

// Whether a text holds only blanks and line ends.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// ---- expressions -------------------------------------------------------

// A recursive descent over C's levels: | ^ & (<< >>) (+ -) (* / %) unary.
class Expression {
 public:
  Expression(std::string_view text, const std::map<std::string, int64_t>& names) : text_(text), names_(names) {}

  bool value(int64_t& v, std::string& error) {
    if (!binary(0, v)) {
      error = error_;
      return false;
    }
    skip();
    if (at_ < text_.size()) {
      error = "'" + std::string(text_.substr(at_)) + "' is not an operator";
      return false;
    }
    return true;
  }

 private:
  // The binary operators by level, the loosest first.
  static constexpr std::string_view kLevels[][3] = {
      {"|", "", ""}, {"^", "", ""}, {"&", "", ""}, {"<<", ">>", ""}, {"+", "-", ""}, {"*", "/", "%"}};
  static constexpr int kLevelCount = 6;
  static constexpr int kMaxDepth = 100;

  void skip() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }
  std::optional<std::string_view> op_at(int level) {
    skip();
    for (std::string_view op : kLevels[level]) {
      if (op.empty() || text_.substr(at_, op.size()) != op) continue;
      // & and | are not the start of && or ||, < not of <=.
      if (op.size() == 1 && at_ + 1 < text_.size() && text_[at_ + 1] == op[0] && (op == "&" || op == "|"))
        return std::nullopt;
      return op;
    }
    return std::nullopt;
  }

  bool binary(int level, int64_t& v) {
    if (level == kLevelCount) return unary(v);
    if (!binary(level + 1, v)) return false;
    while (auto op = op_at(level)) {
      at_ += op->size();
      int64_t r = 0;
      if (!binary(level + 1, r)) return false;
      const uint64_t a = static_cast<uint64_t>(v), b = static_cast<uint64_t>(r);
      if (*op == "|") v = static_cast<int64_t>(a | b);
      else if (*op == "^") v = static_cast<int64_t>(a ^ b);
      else if (*op == "&") v = static_cast<int64_t>(a & b);
      else if (*op == "+") v = static_cast<int64_t>(a + b);
      else if (*op == "-") v = static_cast<int64_t>(a - b);
      else if (*op == "*") v = static_cast<int64_t>(a * b);
      else if (*op == "<<" || *op == ">>") {
        if (r < 0 || r > 63) return fail("a shift by " + std::to_string(r));
        v = *op == "<<" ? static_cast<int64_t>(a << r) : v >> r;
      } else {
        if (r == 0) return fail("a division by zero");
        if (v == std::numeric_limits<int64_t>::min() && r == -1) return fail("a value too large");
        v = *op == "/" ? v / r : v % r;
      }
    }
    return true;
  }

  bool unary(int64_t& v) {
    // Bounded nesting: no text runs the reader out of stack.
    struct Depth {
      int& depth;
      explicit Depth(int& d) : depth(++d) {}
      ~Depth() { --depth; }
    } depth(depth_);
    if (depth_ > kMaxDepth) return fail("nested too deep");
    skip();
    if (at_ >= text_.size()) return fail("an operand is missing");
    const char c = text_[at_];
    if (c == '-' || c == '~' || c == '+') {
      ++at_;
      if (!unary(v)) return false;
      if (c == '-') v = static_cast<int64_t>(0 - static_cast<uint64_t>(v));
      if (c == '~') v = ~v;
      return true;
    }
    if (c == '(') {
      ++at_;
      if (!binary(0, v)) return false;
      skip();
      if (at_ >= text_.size() || text_[at_] != ')') return fail("a parenthesis is not closed");
      ++at_;
      return true;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
    const std::string_view word = text_.substr(start, at_ - start);
    if (word.empty()) return fail("'" + std::string(1, c) + "' is no operand");
    if (word[0] >= '0' && word[0] <= '9') {
      uint64_t n = 0;
      if (!read_sim_number(word, n) || n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return fail("'" + std::string(word) + "' is no number such as 37h, 55 or 0101b");
      v = static_cast<int64_t>(n);
      return true;
    }
    auto it = names_.find(ascii_lower(word));
    if (it == names_.end()) return fail("no name '" + std::string(word) + "' is drawn");
    v = it->second;
    return true;
  }

  std::string_view text_;
  const std::map<std::string, int64_t>& names_;
  std::size_t at_ = 0;
  int depth_ = 0;
  std::string error_;
};

// ---- the file ----------------------------------------------------------

// A fault found at a node of the file.
struct Fault {
  Fault() = default;
  Fault(int l, std::string w, std::string e = {}) : line(l), why(std::move(w)), elsewhere(std::move(e)) {}
  int line = 0;
  std::string why;
  std::string elsewhere;  // a fault of another file (a board file): its own "FILE:LINE: reason"
};

int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Every key of `table` is one of `known`; else a fault at the first other.
bool known_keys(const toml::table& table, std::initializer_list<std::string_view> known, const char* where,
                Fault& fault) {
  for (auto&& [key, node] : table) {
    bool found = false;
    for (std::string_view k : known) found = found || key.str() == k;
    if (!found) {
      fault = {line_of(node), "unknown key '" + std::string(key.str()) + "' in " + where};
      return false;
    }
  }
  return true;
}

bool get_string(const toml::table& table, std::string_view key, std::string& out, Fault& fault,
                bool required = false, int table_line = 0) {
  const toml::node* node = table.get(key);
  if (!node) {
    if (required) fault = {table_line, "'" + std::string(key) + "' is missing"};
    return !required;
  }
  auto s = node->value<std::string>();
  if (!node->is_string() || !s) {
    fault = {line_of(*node), "'" + std::string(key) + "' must be a text"};
    return false;
  }
  out = *s;
  return true;
}

bool get_integer(const toml::table& table, std::string_view key, int64_t lo, int64_t hi, int64_t& out,
                 Fault& fault) {
  const toml::node* node = table.get(key);
  if (!node) return true;
  if (!node->is_integer() || **node->as_integer() < lo || **node->as_integer() > hi) {
    fault = {line_of(*node), "'" + std::string(key) + "' must be a whole number from " + std::to_string(lo) +
                                 " to " + std::to_string(hi)};
    return false;
  }
  out = **node->as_integer();
  return true;
}

bool get_bool(const toml::table& table, std::string_view key, bool& out, Fault& fault) {
  const toml::node* node = table.get(key);
  if (!node) return true;
  if (!node->is_boolean()) {
    fault = {line_of(*node), "'" + std::string(key) + "' must be true or false"};
    return false;
  }
  out = **node->as_boolean();
  return true;
}

bool get_strings(const toml::table& table, std::string_view key, std::vector<std::string>& out, Fault& fault) {
  const toml::node* node = table.get(key);
  if (!node) return true;
  const toml::array* array = node->as_array();
  if (!array) {
    fault = {line_of(*node), "'" + std::string(key) + "' must be a list of texts"};
    return false;
  }
  for (const toml::node& item : *array) {
    if (!item.is_string()) {
      fault = {line_of(item), "'" + std::string(key) + "' must be a list of texts"};
      return false;
    }
    out.push_back(**item.as_string());
  }
  return true;
}

// "0..255": the range of a drawn name.
bool read_range(const std::string& text, int64_t& lo, int64_t& hi) {
  const std::size_t dots = text.find("..");
  if (dots == std::string::npos) return false;
  uint64_t a = 0, b = 0;
  const uint64_t top = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!read_sim_number(text.substr(0, dots), a) || !read_sim_number(text.substr(dots + 2), b) || a > b || b > top)
    return false;
  lo = static_cast<int64_t>(a);
  hi = static_cast<int64_t>(b);
  return true;
}

bool valid_name(std::string_view name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// The test's texts read with every drawn name at the low end of its range
// and at the high end: a fault in an expression or an item shows here.
bool check_test_texts(const toml::table& table, const ExerciseTest& t, const Exercise& e, Fault& fault) {
  const sim::Chip chip = e.chip;
  auto at = [&](const char* key) {
    const toml::node* node = table.get(key);
    return node ? line_of(*node) : t.line;
  };
  for (int end = 0; end < 2; ++end) {
    std::map<std::string, int64_t> names;
    for (const RandomName& r : t.random) names[r.name] = end == 0 ? r.lo : r.hi;
    std::string text, error;
    std::vector<ExpectItem> items;
    if (!expand_braces(t.setup, names, text, error) || !parse_setup(text, chip, items, error)) {
      fault = {at("setup"), "test '" + t.name + "': setup: " + error};
      return false;
    }
    // A board of its own for each end: the stimulus is scheduled on it.
    std::optional<board::Board> board = exercise_board(e);
    if (!board && !t.at.empty()) board.emplace(static_cast<double>(e.clock_hz));  // the pins alone
    if (!expand_braces(t.expect, names, text, error) ||
        !parse_expect_items(text, chip, items, error, board ? &*board : nullptr)) {
      if (!board && error.find("unknown name") != std::string::npos) error += " (is it on a board? [exercise] names none)";
      fault = {at("expect"), "test '" + t.name + "': expect: " + error};
      return false;
    }
    if (board && !schedule_stimulus(t.at, names, *board, error)) {
      fault = {at("at"), "test '" + t.name + "': at: " + error};
      return false;
    }
    if (!expand_braces(t.serial_in, names, text, error)) {
      fault = {at("serial_in"), "test '" + t.name + "': serial_in: " + error};
      return false;
    }
  }
  return true;
}

bool read_test(const toml::table& table, int index, const Exercise& e, ExerciseTest& t, Fault& fault) {
  const int line = line_of(table);
  t.line = line;
  if (!known_keys(table,
                  {"name", "points", "hidden", "random", "setup", "until", "cycles", "expect", "serial_in", "pins",
                   "at"},
                  "[[test]]", fault))
    return false;
  if (!get_string(table, "name", t.name, fault)) return false;
  if (t.name.empty()) t.name = "test " + std::to_string(index);
  int64_t points = 1, cycles = static_cast<int64_t>(kDefaultTestCycles);
  if (!get_integer(table, "points", 0, 1000000, points, fault) || !get_bool(table, "hidden", t.hidden, fault) ||
      !get_string(table, "setup", t.setup, fault) || !get_string(table, "until", t.until, fault) ||
      !get_integer(table, "cycles", 1, int64_t{1} << 40, cycles, fault) ||
      !get_string(table, "expect", t.expect, fault) || !get_string(table, "serial_in", t.serial_in, fault))
    return false;
  t.points = static_cast<int>(points);
  t.cycles = static_cast<uint64_t>(cycles);
  std::vector<std::string> pins;
  if (!get_strings(table, "pins", pins, fault) || !get_strings(table, "at", t.at, fault)) return false;
  for (const std::string& p : pins) {
    PinDrive pin;
    if (!read_pin(p, p.find('.') == std::string::npos, pin)) {
      fault = {line_of(*table.get("pins")), "pin '" + p + "' is no pin (P3.2=0) or port (P1=0F0h)"};
      return false;
    }
    t.pins.push_back(pin);
  }
  if (const toml::node* random = table.get("random")) {
    const toml::table* names = random->as_table();
    if (!names) {
      fault = {line_of(*random), "'random' must be a table such as { x = \"0..255\" }"};
      return false;
    }
    for (auto&& [key, node] : *names) {
      RandomName r;
      r.name = ascii_lower(key.str());
      auto range = node.value<std::string>();
      if (!valid_name(r.name)) {
        fault = {line_of(node), "'" + std::string(key.str()) + "' is no name for a drawn value"};
        return false;
      }
      if (!node.is_string() || !read_range(*range, r.lo, r.hi)) {
        fault = {line_of(node), "the range of '" + std::string(key.str()) + "' must be such as \"0..255\""};
        return false;
      }
      t.random.push_back(std::move(r));
    }
  }
  return check_test_texts(table, t, e, fault);
}

bool is_file_name(const std::string& text) {
  if (text.find('\n') != std::string::npos) return false;
  const std::string lower = ascii_lower(text);
  return lower.ends_with(".asm") || lower.ends_with(".a51");
}

// A file beside the exercise, through the caller's callback; a caller
// that gives none reads no files.
bool read_file_beside(const ReadBeside& read_beside, const std::string& name, std::string& text,
                      std::string& reason) {
  if (read_beside) return read_beside(name, text, reason);
  reason = "no file beside the exercise can be read here";
  return false;
}

bool read_table(const toml::table& root, const ReadBeside& read_beside, Exercise& e, Fault& fault) {
  if (!known_keys(root, {"exercise", "limits", "test"}, "the file", fault)) return false;
  const toml::node* head = root.get("exercise");
  if (!head || !head->is_table()) {
    fault = {head ? line_of(*head) : 1, "the file needs an [exercise] table"};
    return false;
  }
  const toml::table& ex = *head->as_table();
  if (!known_keys(ex, {"title", "task", "starter", "chip", "clock", "board"}, "[exercise]", fault)) return false;
  std::string chip = "8051", clock, starter;
  if (!get_string(ex, "title", e.title, fault, true, line_of(ex)) ||
      !get_string(ex, "task", e.task, fault, true, line_of(ex)) || !get_string(ex, "starter", starter, fault) ||
      !get_string(ex, "chip", chip, fault) || !get_string(ex, "clock", clock, fault) ||
      !get_string(ex, "board", e.board, fault))
    return false;
  if (chip != "8051" && chip != "8052") {
    fault = {line_of(*ex.get("chip")), "chip must be \"8051\" or \"8052\""};
    return false;
  }
  e.chip = chip == "8052" ? sim::Chip::k8052 : sim::Chip::k8051;
  if (!clock.empty() && !read_clock(clock, e.clock_hz)) {
    fault = {line_of(*ex.get("clock")), "clock must be such as \"12MHz\" or \"11.0592MHz\""};
    return false;
  }
  if (const toml::node* node = ex.get("board"); node && e.board != "default") {
    // A board file beside the exercise, read now: its fault is the
    // exercise's, shown at the board file's own line.
    // A text of more than one line is the board file's text itself (as an
    // exercise sent on in one piece holds it).
    std::string reason;
    const bool inline_text = e.board.find('\n') != std::string::npos;
    if (inline_text) {
      e.board_text = e.board;
      e.board = kInlineBoard;
    } else if (e.board.empty() || !read_file_beside(read_beside, e.board, e.board_text, reason)) {
      fault = {line_of(*node), e.board.empty() ? "'board' must be \"default\" or a board file beside this one"
                                               : "board '" + e.board + "': " + reason};
      return false;
    }
    // Its faults named as the file is found: beside the exercise.
    const std::size_t slash = e.file.rfind('/');
    const std::string path = inline_text ? e.file + ": board"
                             : e.board.starts_with("/") || slash == std::string::npos
                                 ? e.board
                                 : e.file.substr(0, slash + 1) + e.board;
    board::BoardError error;
    const std::optional<board::Board> read =
        board::read_board(e.board_text, path, error, static_cast<double>(e.clock_hz), !clock.empty());
    if (!read) {
      fault = {line_of(*node), "", error.message()};
      return false;
    }
    // The board file's clock, unless the exercise names its own.
    e.clock_hz = static_cast<uint64_t>(read->clock_hz());
  }
  if (is_file_name(starter)) {
    std::string reason;
    e.starter_file = starter;
    if (!read_file_beside(read_beside, starter, e.starter, reason)) {
      fault = {line_of(*ex.get("starter")), "starter '" + starter + "': " + reason};
      return false;
    }
  } else {
    e.starter = starter;
  }

  if (const toml::node* node = root.get("limits")) {
    const toml::table* limits = node->as_table();
    if (!limits) {
      fault = {line_of(*node), "'limits' must be a table"};
      return false;
    }
    if (!known_keys(*limits, {"max_code_bytes", "forbidden", "labels"}, "[limits]", fault)) return false;
    int64_t max_bytes = 0;
    if (!get_integer(*limits, "max_code_bytes", 1, 65536, max_bytes, fault) ||
        !get_strings(*limits, "forbidden", e.forbidden, fault) || !get_strings(*limits, "labels", e.labels, fault))
      return false;
    e.max_code_bytes = static_cast<uint64_t>(max_bytes);
    for (std::string& m : e.forbidden) {
      m = ascii_lower(m);
      const isa::Instruction* instruction = isa::find_instruction(m);
      if (!instruction || instruction->directive) {
        fault = {line_of(*limits->get("forbidden")), "'" + m + "' is no mnemonic of the 8051"};
        return false;
      }
    }
  }

  const toml::node* tests = root.get("test");
  if (!tests) {
    fault = {1, "the file has no [[test]]"};
    return false;
  }
  const toml::array* array = tests->as_array();
  if (!array || !array->is_array_of_tables()) {
    fault = {line_of(*tests), "'test' must be [[test]] tables"};
    return false;
  }
  for (const toml::node& node : *array) {
    ExerciseTest t;
    if (!read_test(*node.as_table(), static_cast<int>(e.tests.size()) + 1, e, t, fault)) return false;
    for (const ExerciseTest& other : e.tests)
      if (other.name == t.name) {
        fault = {t.line, "two tests are named '" + t.name + "'"};
        return false;
      }
    e.tests.push_back(std::move(t));
  }
  return true;
}

}  // namespace

bool parse_expect_items(std::string_view text, sim::Chip chip, std::vector<ExpectItem>& items, std::string& error,
                        const board::Board* board) {
  return blank(text) || parse_expect(text, chip, items, error, board);
}

bool Exercise::on_board() const {
  if (!board.empty()) return true;
  for (const ExerciseTest& t : tests)
    if (!t.at.empty()) return true;
  return false;
}

std::optional<board::Board> exercise_board(const Exercise& e) {
  const auto clock = static_cast<double>(e.clock_hz);
  if (e.board == "default") return board::default_board(clock);
  if (e.board.empty()) return e.on_board() ? std::optional<board::Board>(std::in_place, clock) : std::nullopt;
  board::BoardError unused;
  return board::read_board(e.board_text, e.board, unused, clock, true);
}

bool schedule_stimulus(const std::vector<std::string>& at, const std::map<std::string, int64_t>& names,
                       board::Board& board, std::string& error) {
  std::vector<board::Stimulus> items;
  for (const std::string& item : at) {
    std::string text;
    board::Stimulus stimulus;
    if (!expand_braces(item, names, text, error) || !board::parse_stimulus(text, stimulus, error)) return false;
    items.push_back(std::move(stimulus));
  }
  return board.schedule(items, error);
}

bool evaluate_expression(std::string_view text, const std::map<std::string, int64_t>& names, int64_t& value,
                         std::string& error) {
  return Expression(text, names).value(value, error);
}

bool expand_braces(std::string_view text, const std::map<std::string, int64_t>& names, std::string& out,
                   std::string& error) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // {{ and }} are the braces themselves.
    if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) {
      out += text[i++];
      continue;
    }
    if (text[i] == '}') {
      error = "a '}' without its '{'";
      return false;
    }
    if (text[i] != '{') {
      out += text[i];
      continue;
    }
    const std::size_t end = text.find('}', i);
    if (end == std::string_view::npos) {
      error = "a '{' is not closed";
      return false;
    }
    const std::string_view inside = text.substr(i + 1, end - i - 1);
    int64_t v = 0;
    std::string why;
    if (!evaluate_expression(inside, names, v, why)) {
      error = "{" + std::string(inside) + "}: " + why;
      return false;
    }
    if (v < 0) {
      error = "{" + std::string(inside) + "} is negative (" + std::to_string(v) + ")";
      return false;
    }
    out += std::to_string(v);
    i = end;
  }
  return true;
}

bool parse_setup(std::string_view text, sim::Chip chip, std::vector<ExpectItem>& items, std::string& error) {
  if (blank(text)) return true;
  std::vector<ExpectItem> read;
  if (!parse_expect(text, chip, read, error)) {
    if (error.starts_with("bad --expect ")) error = "bad " + error.substr(13);
    return false;
  }
  for (ExpectItem& item : read) {
    using W = ExpectItem::What;
    if (item.compare != ExpectItem::Compare::kEqual || item.what == W::kSerial || item.what == W::kCycles ||
        item.what == W::kInstructions) {
      error = "'" + item.text + "' is no assignment of a register, a bit or memory";
      return false;
    }
    items.push_back(std::move(item));
  }
  return true;
}

std::map<std::string, int64_t> draw_names(const std::vector<RandomName>& random, uint64_t seed) {
  // splitmix64: the same numbers from the same seed on every machine and
  // library, unlike the standard distributions.
  uint64_t state = seed;
  auto next = [&state] {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  std::map<std::string, int64_t> names;
  for (const RandomName& r : random) {
    const uint64_t span = static_cast<uint64_t>(r.hi - r.lo) + 1;  // 0: the whole 64 bits
    const uint64_t n = next();
    names[r.name] = r.lo + static_cast<int64_t>(span == 0 ? n : n % span);
  }
  return names;
}

bool read_exercise(const std::string& name, std::string_view text, const ReadBeside& read_beside,
                   Exercise& exercise, std::string& error) {
  exercise = Exercise{};
  exercise.file = name;
  Fault fault;
  const toml::parse_result parsed = toml::parse(text, name);
  if (!parsed) {
    fault = {static_cast<int>(parsed.error().source().begin.line), std::string(parsed.error().description())};
  } else if (read_table(parsed.table(), read_beside, exercise, fault)) {
    return true;
  }
  error = fault.elsewhere.empty() ? name + ":" + std::to_string(fault.line) + ": " + fault.why : fault.elsewhere;
  return false;
}

}  // namespace kasm51
