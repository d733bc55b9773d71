#include "board/board_file.h"

#include <algorithm>
#include <array>

// toml++ as a header-only library, compiled in this file alone, with
// errors as values and without its writers.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "board/buttons.h"
#include "board/buzzer.h"
#include "board/keypad.h"
#include "board/lcd.h"
#include "board/leds.h"
#include "board/motor.h"
#include "board/seg7.h"

namespace kasm51::board {

std::string BoardError::message() const {
  std::string text = file;
  if (line > 0) text.append(":").append(std::to_string(line));
  return text.append(": ").append(reason);
}

namespace {

constexpr std::string_view kDefaultBoard = R"(# The default board: the common school wiring.
clock_hz = 12000000

[[part]]            # eight LEDs, lit when their pin is low
type = "leds"
pins = "P1"

[[part]]            # two push buttons on the external interrupts
type = "buttons"
pins = ["P3.2", "P3.3"]

[[part]]            # four common-anode digits, segments on P0, selects low
type = "seg7"
segments = "P0"
digits = ["P2.0", "P2.1", "P2.2", "P2.3"]
segment_active = "low"
digit_active = "low"

[[part]]            # a 16 x 2 LCD on the 4-bit interface
type = "lcd"
rs = "P3.5"
rw = "P3.6"
e = "P3.7"
data = ["P2.4", "P2.5", "P2.6", "P2.7"]

[[part]]            # a 4 x 4 keypad sharing P1 with the LEDs
type = "keypad"
rows = ["P1.0", "P1.1", "P1.2", "P1.3"]
columns = ["P1.4", "P1.5", "P1.6", "P1.7"]
keys = "123A456B789C*0#D"
)";

// What a part's type takes: its keys, and its name when the file gives none.
struct PartType {
  std::string_view type;
  std::string_view name;
  std::array<std::string_view, 8> keys;  // besides type and name
};
constexpr PartType kTypes[] = {
    {"leds", "leds", {"pins", "active", "persistence_ms"}},
    {"buttons", "buttons", {"pins", "bounce_ms"}},
    {"switches", "switches", {"pins", "bounce_ms"}},
    {"seg7", "seg", {"segments", "digits", "segment_active", "digit_active", "persistence_ms", "lit_percent"}},
    {"lcd", "lcd", {"rs", "rw", "e", "data", "size"}},
    {"keypad", "keypad", {"rows", "columns", "keys"}},
    {"motor", "motor", {"forward", "reverse", "active", "window_ms"}},
    {"buzzer", "buzzer", {"pin", "window_ms"}},
};

struct Fault {
  int64_t line;
  std::string reason;
};

int64_t line_of(const toml::node& node) { return static_cast<int64_t>(node.source().begin.line); }

// Reads one part's table.
class PartReader {
 public:
  PartReader(const toml::table& table, double clock_hz) : table_(table), clock_hz_(clock_hz) {}

  std::optional<Fault> fault;

  int64_t line(std::string_view key) const {
    const toml::node* n = table_.get(key);
    return n ? line_of(*n) : line_of(table_);
  }
  void fail(std::string_view key, std::string reason) {
    if (!fault) fault = Fault{line(key), std::move(reason)};
  }
  bool has(std::string_view key) const { return table_.contains(key); }

  std::string text(std::string_view key, std::string_view fallback = {}) {
    const toml::node* n = table_.get(key);
    if (!n) return std::string(fallback);
    if (const auto s = n->value<std::string>()) return *s;
    fail(key, std::string(key) + " is a string");
    return std::string(fallback);
  }
  // "low" or "high"; true for high.
  bool active(std::string_view key, bool fallback) {
    const std::string v = text(key, fallback ? "high" : "low");
    if (v != "low" && v != "high") fail(key, std::string(key) + " is \"low\" or \"high\", not \"" + v + "\"");
    return v == "high";
  }
  double number(std::string_view key, double fallback, double low, double high) {
    const toml::node* n = table_.get(key);
    if (!n) return fallback;
    const auto v = n->value<double>();
    if (!v || !(*v >= low && *v <= high)) {
      fail(key, std::string(key) + " is a number from " + trim(low) + " to " + trim(high));
      return fallback;
    }
    return *v;
  }
  uint64_t cycles_ms(std::string_view key, double fallback_ms, double low_ms) {
    return cycles_in(number(key, fallback_ms, low_ms, 10000) * 1e-3, clock_hz_);
  }
  // A pin ("P3.2").
  Pin pin(std::string_view key) {
    const toml::node* n = table_.get(key);
    if (!n) {
      fail(key, "the part needs " + std::string(key));
      return {};
    }
    const auto s = n->value<std::string>();
    const auto p = s ? parse_pin(*s) : std::nullopt;
    if (!p) fail(key, std::string(key) + ": a pin is named as \"P1.0\"" + (s ? ", not \"" + *s + "\"" : std::string{}));
    return p.value_or(Pin{});
  }
  // A port ("P1", its eight pins) or a list of pins; `sizes` the counts
  // allowed.
  std::vector<Pin> pins(std::string_view key, std::initializer_list<std::size_t> sizes) {
    const toml::node* n = table_.get(key);
    std::vector<Pin> pins;
    if (!n) {
      fail(key, "the part needs " + std::string(key));
      return pins;
    }
    if (const auto s = n->value<std::string>()) {
      if (const auto port = parse_port(*s)) {
        pins = port_pins_of(*port);
      } else if (const auto p = parse_pin(*s)) {
        pins.push_back(*p);
      } else {
        fail(key, std::string(key) + ": \"" + *s + "\" is no port (\"P1\") or pin (\"P1.0\")");
        return pins;
      }
    } else if (const toml::array* a = n->as_array()) {
      for (const toml::node& item : *a) {
        const auto s = item.value<std::string>();
        const auto p = s ? parse_pin(*s) : std::nullopt;
        if (!p) {
          fault = fault.value_or(Fault{line_of(item), std::string(key) + ": a pin is named as \"P1.0\"" +
                                                          (s ? ", not \"" + *s + "\"" : std::string{})});
          return {};
        }
        pins.push_back(*p);
      }
    } else {
      fail(key, std::string(key) + " is a port or a list of pins");
      return pins;
    }
    if (std::find(sizes.begin(), sizes.end(), pins.size()) == sizes.end()) {
      std::string counts;
      for (std::size_t c : sizes) counts += (counts.empty() ? "" : " or ") + std::to_string(c);
      fail(key, std::string(key) + " has " + counts + " pins, not " + std::to_string(pins.size()));
    }
    return pins;
  }

 private:
  static std::string trim(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }
  const toml::table& table_;
  double clock_hz_;
};

// The pins a part drives (the others it only watches).
struct Uses {
  std::vector<Pin> drives, watches;
};

std::unique_ptr<Part> make_part(std::string_view type, std::string name, PartReader& r, double clock_hz,
                                Uses& uses) {
  if (type == "leds") {
    auto pins = r.pins("pins", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    uses.watches = pins;
    return std::make_unique<Leds>(std::move(name), std::move(pins), r.active("active", false),
                                  r.cycles_ms("persistence_ms", 20, 0.001));
  }
  if (type == "buttons" || type == "switches") {
    auto pins = r.pins("pins", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    uses.drives = pins;
    return std::make_unique<Buttons>(std::move(name), std::move(pins), type == "switches",
                                     r.has("bounce_ms") ? r.cycles_ms("bounce_ms", 0, 0) : 0);
  }
  if (type == "seg7") {
    Seg7Options o;
    o.segments = r.pins("segments", {7, 8});
    o.digits = r.pins("digits", {1, 2, 3, 4, 5, 6, 7, 8});
    o.segment_active_high = r.active("segment_active", false);
    o.digit_active_high = r.active("digit_active", false);
    o.persistence = r.cycles_ms("persistence_ms", 20, 0.001);
    o.share = r.number("lit_percent", 5, 0.01, 100) / 100;
    uses.watches = o.segments;
    uses.watches.insert(uses.watches.end(), o.digits.begin(), o.digits.end());
    return std::make_unique<Seg7>(std::move(name), std::move(o));
  }
  if (type == "lcd") {
    LcdOptions o;
    o.clock_hz = clock_hz;
    o.rs = r.pin("rs");
    o.e = r.pin("e");
    if (r.has("rw")) o.rw = r.pin("rw");
    o.data = r.pins("data", {4, 8});
    const std::string size = r.text("size", "16x2");
    if (size == "20x4") {
      o.columns = 20, o.lines = 4;
    } else if (size != "16x2") {
      r.fail("size", "size is \"16x2\" or \"20x4\", not \"" + size + "\"");
    }
    uses.watches = {o.rs, o.e};
    if (o.rw) uses.watches.push_back(*o.rw);
    // Without R/W the controller never drives its data pins.
    (o.rw ? uses.drives : uses.watches).insert((o.rw ? uses.drives : uses.watches).end(), o.data.begin(),
                                               o.data.end());
    return std::make_unique<Lcd>(std::move(name), std::move(o));
  }
  if (type == "keypad") {
    auto rows = r.pins("rows", {4});
    auto columns = r.pins("columns", {3, 4});
    std::string keys = r.text("keys", columns.size() == 3 ? "123456789*0#" : "123A456B789C*0#D");
    if (!r.fault && keys.size() != rows.size() * columns.size()) {
      r.fail("keys", "keys has one character for each of the " + std::to_string(rows.size() * columns.size()) +
                         " keys, not " + std::to_string(keys.size()));
    }
    for (std::size_t i = 0; i < keys.size() && !r.fault; ++i) {
      if (keys.find(keys[i], i + 1) != std::string::npos) {
        r.fail("keys", std::string("keys names the key '") + keys[i] + "' twice");
      }
    }
    uses.drives = rows;
    uses.drives.insert(uses.drives.end(), columns.begin(), columns.end());
    return std::make_unique<Keypad>(std::move(name), std::move(rows), std::move(columns), std::move(keys));
  }
  if (type == "motor") {
    const Pin forward = r.pin("forward"), reverse = r.pin("reverse");
    uses.watches = {forward, reverse};
    return std::make_unique<Motor>(std::move(name), forward, reverse, r.active("active", true),
                                   r.cycles_ms("window_ms", 20, 0.001));
  }
  const Pin pin = r.pin("pin");
  uses.watches = {pin};
  return std::make_unique<Buzzer>(std::move(name), pin, r.cycles_ms("window_ms", 20, 0.001), clock_hz);
}

std::optional<Fault> read_parts(const toml::table& root, double& clock_hz, bool clock_fixed, Board& board) {
  for (const auto& [key, node] : root) {
    if (key.str() != "part" && key.str() != "clock_hz") {
      return Fault{line_of(node), "unknown key \"" + std::string(key.str()) + "\" (part, clock_hz)"};
    }
  }
  if (const toml::node* clock = root.get("clock_hz")) {
    const auto hz = clock->value<double>();
    if (!hz || !(*hz >= 1000 && *hz <= 1e9)) return Fault{line_of(*clock), "clock_hz is a number of hertz"};
    if (!clock_fixed) clock_hz = *hz;
  }
  board = Board(clock_hz);
  const toml::node* parts = root.get("part");
  if (!parts) return std::nullopt;
  const toml::array* list = parts->as_array();
  if (!list) return Fault{line_of(*parts), "part is a list of tables ([[part]])"};

  struct User {
    std::string part;
    int64_t line;
    bool drives;
  };
  std::array<std::array<std::optional<User>, 8>, 4> users{};
  std::vector<std::string> names;
  for (const toml::node& item : *list) {
    const toml::table* table = item.as_table();
    if (!table) return Fault{line_of(item), "each part is a table ([[part]])"};
    PartReader r(*table, clock_hz);
    const std::string type = r.text("type");
    const PartType* kind = nullptr;
    for (const PartType& t : kTypes) {
      if (t.type == type) kind = &t;
    }
    if (!kind) {
      if (r.fault) return r.fault;
      return Fault{r.line("type"), type.empty() ? "a part without a type"
                                                : "unknown part \"" + type +
                                                      "\" (leds, buttons, switches, seg7, lcd, keypad, motor, buzzer)"};
    }
    for (const auto& [key, node] : *table) {
      const std::string_view k = key.str();
      if (k != "type" && k != "name" && std::find(kind->keys.begin(), kind->keys.end(), k) == kind->keys.end()) {
        return Fault{line_of(node), "unknown key \"" + std::string(k) + "\" for a " + type};
      }
    }
    std::string name = r.text("name", kind->name);
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      return Fault{r.line("name"), "a second part named \"" + name + "\" (give it a name = \"...\")"};
    }
    names.push_back(name);
    Uses uses;
    auto part = make_part(type, name, r, clock_hz, uses);
    if (r.fault) return r.fault;
    // A pin once in a part; a pin two parts drive, never (parts that only
    // watch a pin may share it, with each other or with one that drives it).
    std::vector<Pin> seen;
    auto check = [&](const std::vector<Pin>& pins, bool drives) -> std::optional<Fault> {
      for (const Pin& p : pins) {
        if (std::find(seen.begin(), seen.end(), p) != seen.end()) {
          return Fault{line_of(*table), "pin " + pin_name(p) + " is used twice in the " + name};
        }
        seen.push_back(p);
        auto& user = users[p.port][p.bit];
        if (user && drives && user->drives) {
          return Fault{line_of(*table), "pin " + pin_name(p) + " is used twice for outputs: by the " + name +
                                            " and by the " + user->part + " (line " + std::to_string(user->line) +
                                            ")"};
        }
        if (!user || drives) user = User{name, line_of(*table), drives};
      }
      return std::nullopt;
    };
    if (auto f = check(uses.drives, true)) return f;
    if (auto f = check(uses.watches, false)) return f;
    board.add(std::move(part));
  }
  return std::nullopt;
}

}  // namespace

std::optional<Board> read_board(std::string_view text, std::string_view file, BoardError& error,
                                double clock_hz, bool clock_fixed) {
  toml::parse_result parsed = toml::parse(text, file);
  if (!parsed) {
    error = {std::string(file), static_cast<int64_t>(parsed.error().source().begin.line),
             std::string(parsed.error().description())};
    return std::nullopt;
  }
  Board board(clock_hz);
  if (auto fault = read_parts(parsed.table(), clock_hz, clock_fixed, board)) {
    error = {std::string(file), fault->line, std::move(fault->reason)};
    return std::nullopt;
  }
  return board;
}

std::string_view default_board_text() { return kDefaultBoard; }

Board default_board(double clock_hz) {
  BoardError error;
  return std::move(*read_board(kDefaultBoard, "default board", error, clock_hz, true));
}

}  // namespace kasm51::board
