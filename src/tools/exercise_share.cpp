// shared_exercise_text: the exercise as TOML, key by key.
#include "tools/exercise_share.h"

#include <cstdio>

namespace kasm51 {

namespace {

// The length of the UTF-8 sequence at `at` of `text`, 0 for a byte that
// starts none (or an overlong, surrogate or out-of-range sequence).
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  uint32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (at + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t n = utf8_length(text, i);
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out + "\"";
}

std::string list(const std::vector<std::string>& items, bool upper = false) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string item = items[i];
    if (upper)
      for (char& c : item) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (i) out += ", ";
    out += quoted(item);
  }
  return out + "]";
}

// A drive of pins as read_pin reads it back: a whole port, else each pin.
void pin_texts(const PinDrive& p, std::vector<std::string>& out) {
  char text[16];
  if (p.mask == 0xFF) {
    std::snprintf(text, sizeof text, "P%d=%u", p.port, unsigned{p.value});
    out.push_back(text);
    return;
  }
  for (int bit = 0; bit < 8; ++bit) {
    if (!(p.mask & (1u << bit))) continue;
    std::snprintf(text, sizeof text, "P%d.%d=%u", p.port, bit, (p.value >> bit) & 1u);
    out.push_back(text);
  }
}

}  // namespace

std::string shared_exercise_text(const Exercise& e) {
  std::string out = "# " + quoted(e.title) + ", its visible tests.\n[exercise]\n";
  out += "title = " + quoted(e.title) + "\n";
  out += "task = " + quoted(e.task) + "\n";
  // A one-line starter that ends as a file name does would be read as one.
  std::string starter = e.starter;
  if (!starter.empty() && starter.find('\n') == std::string::npos) starter += '\n';
  out += "starter = " + quoted(starter) + "\n";
  out += std::string("chip = \"") + (e.chip == sim::Chip::k8052 ? "8052" : "8051") + "\"\n";
  if (e.clock_hz != 12000000) out += "clock = \"" + std::to_string(e.clock_hz) + "\"\n";
  // The board: the default one by name, a board file's text in place.
  if (e.board == "default") {
    out += "board = \"default\"\n";
  } else if (!e.board.empty()) {
    std::string board = e.board_text;
    if (board.empty() || board.back() != '\n') board += '\n';
    if (board.find('\n') == board.size() - 1) board += '\n';  // more than one line
    out += "board = " + quoted(board) + "\n";
  }
  if (e.max_code_bytes != 0 || !e.forbidden.empty() || !e.labels.empty()) {
    out += "\n[limits]\n";
    if (e.max_code_bytes != 0) out += "max_code_bytes = " + std::to_string(e.max_code_bytes) + "\n";
    if (!e.forbidden.empty()) out += "forbidden = " + list(e.forbidden, true) + "\n";
    if (!e.labels.empty()) out += "labels = " + list(e.labels) + "\n";
  }
  for (const ExerciseTest& t : e.tests) {
    if (t.hidden) continue;
    out += "\n[[test]]\nname = " + quoted(t.name) + "\n";
    out += "points = " + std::to_string(t.points) + "\n";
    if (!t.random.empty()) {
      out += "random = {";
      for (std::size_t i = 0; i < t.random.size(); ++i) {
        out += i ? ", " : " ";
        out += t.random[i].name;
        out += " = \"" + std::to_string(t.random[i].lo) + ".." + std::to_string(t.random[i].hi) + "\"";
      }
      out += " }\n";
    }
    if (!t.setup.empty()) out += "setup = " + quoted(t.setup) + "\n";
    if (!t.until.empty()) out += "until = " + quoted(t.until) + "\n";
    out += "cycles = " + std::to_string(t.cycles) + "\n";
    if (!t.expect.empty()) out += "expect = " + quoted(t.expect) + "\n";
    if (!t.serial_in.empty()) out += "serial_in = " + quoted(t.serial_in) + "\n";
    if (!t.at.empty()) out += "at = " + list(t.at) + "\n";
    if (!t.pins.empty()) {
      std::vector<std::string> pins;
      for (const PinDrive& p : t.pins) pin_texts(p, pins);
      out += "pins = " + list(pins) + "\n";
    }
  }
  return out;
}

}  // namespace kasm51
