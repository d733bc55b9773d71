// The board in the page over src/board/.
#include "web_board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/board_file.h"
#include "board/buttons.h"
#include "board/buzzer.h"
#include "board/keypad.h"
#include "board/lcd.h"
#include "board/leds.h"
#include "board/motor.h"
#include "board/seg7.h"

namespace kasm51::web {

namespace {

// The notes the view carries: the newest, enough to read the last faults.
constexpr std::size_t kViewNotes = 8;

// A JSON writer for the page's data: values appended in order, the commas
// placed by the caller's `sep`.
struct Json {
  std::string out;

  // Appends the text unescaped, so it is meant for punctuation and literals such as true or null;
  // anything that may hold quotes or control characters goes through str. Like the other writers
  // it returns the object, so calls chain in output order.
  Json& raw(std::string_view s) {
    out += s;
    return *this;
  }
  Json& str(std::string_view s) {
    out += '"';
    for (const char c : s) {
      // Where char is signed, a byte from 0x80 up is negative and would pass the test for control
      // characters. Taken as unsigned, the bytes of UTF-8 text reach the output unchanged.
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (u < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", u);
        out += buf;
      } else {
        out += c;
      }
    }
    out += '"';
    return *this;
  }
  Json& num(int64_t v) {
    out += std::to_string(v);
    return *this;
  }
  Json& key(std::string_view k) {
    // The last character written decides the comma: none right after an opening bracket, one after
    // a finished value. A bracket inside a text can't mislead it, because str ends with a quote.
    if (!out.empty() && out.back() != '{' && out.back() != '[') out += ',';
    str(k);
    out += ':';
    return *this;
  }
  // An item of an array.
  Json& item() {
    if (!out.empty() && out.back() != '[' && out.back() != '{') out += ',';
    return *this;
  }
  Json& pins(const std::vector<board::Pin>& list) {
    raw("[");
    for (const board::Pin& p : list) item().str(board::pin_name(p));
    return raw("]");
  }
};

// A part's type as the board file names it, and its pins by role.
struct PartFacts {
  std::string_view type;
  std::vector<std::pair<std::string, board::Pin>> pins;
};

// Numbers the roles from 0 only when there are several pins: three pins with role "led" become
// led0, led1 and led2, a single one stays "led".
void add_pins(PartFacts& f, std::string_view role, const std::vector<board::Pin>& pins) {
  for (std::size_t i = 0; i < pins.size(); ++i)
    f.pins.emplace_back(std::string(role) + (pins.size() > 1 ? std::to_string(i) : ""), pins[i]);
}

// Finds the part's type by trying each known class in turn. A part of another class comes back
// with an empty type and no pins, so a new kind of part needs a branch here and one in board_view.
PartFacts facts_of(const board::Part& part) {
  PartFacts f;
  if (const auto* p = dynamic_cast<const board::Leds*>(&part)) {
    f.type = "leds";
    add_pins(f, "led", p->pins());
  } else if (const auto* p = dynamic_cast<const board::Buttons*>(&part)) {
    f.type = p->switches() ? "switches" : "buttons";
    add_pins(f, p->switches() ? "switch" : "button", p->pins());
  } else if (const auto* p = dynamic_cast<const board::Seg7*>(&part)) {
    f.type = "seg7";
    static constexpr std::string_view kSegments[] = {"a", "b", "c", "d", "e", "f", "g", "dp"};
    const auto& segments = p->options().segments;
    for (std::size_t i = 0; i < segments.size() && i < std::size(kSegments); ++i)
      f.pins.emplace_back(kSegments[i], segments[i]);
    add_pins(f, "digit", p->options().digits);
  } else if (const auto* p = dynamic_cast<const board::Lcd*>(&part)) {
    f.type = "lcd";
    const board::LcdOptions& o = p->options();
    f.pins.emplace_back("rs", o.rs);
    if (o.rw) f.pins.emplace_back("rw", *o.rw);
    f.pins.emplace_back("e", o.e);
    // With four data pins the names start at d4, giving d4 to d7; otherwise they start at d0.
    const std::size_t first = o.data.size() == 4 ? 4 : 0;
    for (std::size_t i = 0; i < o.data.size(); ++i) f.pins.emplace_back("d" + std::to_string(first + i), o.data[i]);
  } else if (const auto* p = dynamic_cast<const board::Keypad*>(&part)) {
    f.type = "keypad";
    add_pins(f, "row", p->rows());
    add_pins(f, "column", p->columns());
  } else if (const auto* p = dynamic_cast<const board::Motor*>(&part)) {
    f.type = "motor";
    f.pins.emplace_back("forward", p->forward());
    f.pins.emplace_back("reverse", p->reverse());
  } else if (const auto* p = dynamic_cast<const board::Buzzer*>(&part)) {
    f.type = "buzzer";
    f.pins.emplace_back("pin", p->pin());
  }
  return f;
}

// The board the text makes, at the crystal (a file's own clock_hz wins),
// with no stimulus; nothing and the fault in `fault` when it has one. No
// text but a stimulus: a board without parts, the stimulus on the pins.
std::optional<board::Board> make_board(const PageBoard& b, std::string& fault) {
  if (b.text.empty()) return board::Board(b.clock_hz);
  if (b.text == "default") return board::default_board(b.clock_hz);
  board::BoardError error;
  std::optional<board::Board> made = board::read_board(b.text, "board", error, b.clock_hz);
  // A fault with a line number reads like "3: reason"; without one the reason stands alone.
  if (!made) fault = error.line > 0 ? std::to_string(error.line) + ": " + error.reason : error.reason;
  return made;
}

void put_note(Json& j, const board::Note& n) {
  j.item().raw("{").key("cycle").num(static_cast<int64_t>(n.cycle)).key("part").str(n.part).key("text").str(n.text).raw("}");
}

}  // namespace

// Rebuilds board and link from the stored text, crystal and stimulus, so the parts start afresh on
// each call. The teardown runs from user to used: the session points to the link and the link is
// built on the board, so the session lets go first, then the link goes, then the board.
void attach_board(SimSession& s, PageBoard& b) {
  if (b.link && s.session.attached() == &*b.link) s.session.attach(nullptr);
  b.link.reset();
  b.board.reset();
  if (b.text.empty() && b.stimulus.empty()) return;
  std::string fault;
  b.board = make_board(b, fault);
  if (!b.board) return;  // refused when set: never here
  std::string error;
  b.board->schedule(b.stimulus, error);  // checked against the same parts when set
  // The session's own drive of the pins, which the board's link sees as held.
  board::Ports held;
  for (int p = 0; p < 4; ++p) held[static_cast<std::size_t>(p)] = s.session.drive(p);
  b.link.emplace(*b.board, nullptr, held);
  // The session gets a pointer into b.link, so the link must stay in place until it is detached.
  s.session.attach(&*b.link);
}

void attach_pins(SimSession& s, PageBoard& b, PinRecorder& analyzer) {
  // This must come first: it destroys the old link and may make a new one, and board_link has to
  // hand the analyzer the new one.
  attach_board(s, b);  // nothing without a board
  analyzer.attach(s.session, board_link(b));
}

// Replaces the board even when the text is refused: the fault is returned, and the old board, its
// text and its stimulus are gone. An empty text removes the board without a fault.
std::string set_board(SimSession& s, PageBoard& b, std::string_view text, double clock_hz) {
  PageBoard next;
  next.text = text;
  next.clock_hz = clock_hz;
  std::string fault;
  // The text is tried on a scratch PageBoard. Clearing it on a fault keeps attach_board from
  // meeting a text that cannot be read.
  if (!text.empty() && !make_board(next, fault)) next.text.clear();
  if (b.link && s.session.attached() == &*b.link) s.session.attach(nullptr);
  b.link.reset();
  b.board.reset();
  b.text = std::move(next.text);
  b.clock_hz = clock_hz;
  // The old items were checked against the old parts, and attach_board counts on stored items
  // fitting the board it makes.
  b.stimulus.clear();
  attach_board(s, b);
  return fault;
}

// All or nothing: b changes only after each line has parsed and the whole list fits the parts. On
// failure the earlier stimulus and the running board stay as they were. Input with no items clears
// the stimulus.
bool set_stimulus(SimSession& s, PageBoard& b, std::string_view lines, std::string& error) {
  std::vector<board::Stimulus> items;
  while (!lines.empty()) {
    // Without a newline find gives npos, which min turns into the length. For "a\nbc", end is 1
    // and two characters are dropped; then end is 2, and the second min keeps the drop at 2
    // instead of 3.
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    board::Stimulus item;
    std::string why;
    if (!board::parse_stimulus(line, item, why)) {
      error = "at: '" + std::string(line) + "' is no stimulus: " + why;
      return false;
    }
    items.push_back(std::move(item));
  }
  // The items are scheduled on a throwaway board with the same text and crystal, so a refused one
  // leaves nothing behind on the live board.
  PageBoard trial;
  trial.text = b.text;
  trial.clock_hz = b.clock_hz;
  std::string fault;
  std::optional<board::Board> check = make_board(trial, fault);
  if (!check) {
    error = fault;
    return false;
  }
  if (!check->schedule(items, error)) {
    error = "at: " + error;
    return false;
  }
  b.stimulus = std::move(items);
  attach_board(s, b);
  return true;
}

// Schedules straight on the live board and leaves b.stimulus alone, so the press is not repeated
// when attach_board rebuilds the board.
bool press_key(SimSession& s, PageBoard& b, std::string_view key, bool down, std::string& error) {
  if (!b.board) {
    error = "no board is attached";
    return false;
  }
  board::Stimulus item;
  item.text = std::string(down ? "press=" : "release=") + std::string(key);
  item.in_cycles = true;
  // The later of the two clocks, so the item never lies before a time the board has already
  // reached: with the machine at 1000 and the board at 1200 it is set for 1200.
  item.cycles = std::max(s.session.state().cycles, b.board->now());
  item.kind = down ? board::Stimulus::Kind::kPress : board::Stimulus::Kind::kRelease;
  item.key = key;
  return b.board->schedule({item}, error);
}

std::string board_parts(const PageBoard& b) {
  Json j;
  j.raw("[");
  if (b.board) {
    for (const auto& part : b.board->parts()) {
      const PartFacts f = facts_of(*part);
      j.item().raw("{").key("name").str(part->name()).key("type").str(f.type).key("pins").raw("[");
      // Each pin is a pair of role and pin name, in the order facts_of added them.
      for (const auto& [role, pin] : f.pins) j.item().raw("[").str(role).raw(",").str(board::pin_name(pin)).raw("]");
      j.raw("]}");
    }
  }
  return j.raw("]").out;
}

std::string board_view(const PageBoard& b) {
  Json j;
  j.raw("{");
  // Without a board the outer keys are the same, with zeros and empty arrays, so a reader needs no
  // special case.
  if (!b.board) return j.key("cycle").num(0).key("parts").raw("[]").key("notes").num(0).key("lastNotes").raw("[]}").out;
  const board::Board& board = *b.board;
  // Read once, so that the time-dependent values of all parts belong to the same cycle.
  const uint64_t now = board.now();
  j.key("cycle").num(static_cast<int64_t>(now)).key("parts").raw("[");
  for (const auto& part : board.parts()) {
    const PartFacts f = facts_of(*part);
    j.item().raw("{").key("name").str(part->name()).key("type").str(f.type);
    if (const auto* p = dynamic_cast<const board::Leds*>(part.get())) {
      j.key("lit").num(p->lit()).key("count").num(static_cast<int64_t>(p->pins().size()));
      // How bright each looks, in per cent of the last persistence window.
      const auto bright = p->brightness(now);
      j.key("brightness").raw("[");
      // The fraction becomes a whole per cent, as num takes integers: 0.256 gives 26.
      for (std::size_t i = 0; i < p->pins().size(); ++i) j.item().num(std::lround(bright[i] * 100));
      j.raw("]");
    } else if (const auto* p = dynamic_cast<const board::Buttons*>(part.get())) {
      j.key("pins").pins(p->pins()).key("closed").raw("[");
      for (std::size_t i = 0; i < p->pins().size(); ++i) j.item().raw(p->closed(i) ? "true" : "false");
      j.raw("]");
    } else if (const auto* p = dynamic_cast<const board::Seg7*>(part.get())) {
      j.key("digits").raw("[");
      for (std::size_t d = 0; d < p->digits(); ++d) j.item().num(p->seen(d, now));
      j.raw("]").key("text").str(p->text(now));
    } else if (const auto* p = dynamic_cast<const board::Lcd*>(part.get())) {
      j.key("columns").num(p->columns()).key("lines").num(p->lines()).key("on").raw(p->display_on() ? "true" : "false");
      j.key("codes").raw("[");
      for (int line = 0; line < p->lines(); ++line) {
        j.item().raw("[");
        // Character codes go out as numbers, since a lone byte from 0x80 up would not be valid
        // UTF-8 in a JSON string.
        for (const uint8_t code : p->codes(line)) j.item().num(code);
        j.raw("]");
      }
      j.raw("]").key("cursor");
      if (const auto at = p->cursor_place()) {
        j.raw("[").num(at->first).raw(",").num(at->second).raw("]");
      } else {
        j.raw("null");
      }
      j.key("underline").raw(p->cursor_on() ? "true" : "false").key("blink").raw(p->blink_on() ? "true" : "false");
      j.key("tall").raw(p->tall_font() ? "true" : "false").key("busy").raw(p->busy(now) ? "true" : "false");
      j.key("cgram").raw("[");
      for (const uint8_t row : p->cgram()) j.item().num(row);
      j.raw("]");
    } else if (const auto* p = dynamic_cast<const board::Keypad*>(part.get())) {
      j.key("keys").str(p->keys()).key("columns").num(static_cast<int64_t>(p->columns().size())).key("pressed").raw("[");
      for (std::size_t i = 0; i < p->keys().size(); ++i) j.item().raw(p->pressed(i) ? "true" : "false");
      j.raw("]");
    } else if (const auto* p = dynamic_cast<const board::Motor*>(part.get())) {
      j.key("speed").num(p->speed(now));
    } else if (const auto* p = dynamic_cast<const board::Buzzer*>(part.get())) {
      j.key("pitch").num(p->pitch(now));
    }
    j.raw("}");
  }
  const std::vector<board::Note> notes = board.notes();
  j.raw("]").key("notes").num(static_cast<int64_t>(board.note_count())).key("lastNotes").raw("[");
  // Starts at most kViewNotes from the end: 20 notes give indexes 12 to 19, 3 notes give 0 to 2.
  // The min keeps the unsigned subtraction from wrapping.
  for (std::size_t i = notes.size() - std::min(notes.size(), kViewNotes); i < notes.size(); ++i) put_note(j, notes[i]);
  return j.raw("]}").out;
}

std::string board_readouts(const PageBoard& b) {
  if (!b.board) return "null";
  const board::Board& board = *b.board;
  Json j;
  j.raw("{");
  for (const auto& part : board.parts()) {
    const std::string& name = part->name();
    // A display is written as an array with one string for each line, so it is handled before the
    // general read-out, which gives a single text or number.
    if (const auto* lcd = board.find<board::Lcd>(name)) {
      j.key(name).raw("[");
      for (int line = 1; line <= lcd->lines(); ++line) j.item().str(lcd->text(line - 1));
      j.raw("]");
      continue;
    }
    const std::optional<board::ReadOut> out = board.read_out(name);
    if (!out) continue;  // a keypad: no read-out of its own
    j.key(name);
    if (out->is_text) j.str(out->text);
    else j.num(out->number);
  }
  j.key("faults").raw("[");
  // Here the whole list from notes() is written, not just the newest few as in board_view.
  for (const board::Note& n : board.notes()) put_note(j, n);
  return j.raw("]}").out;
}

}  // namespace kasm51::web
