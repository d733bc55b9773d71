#include "board/stimulus.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "board/part.h"

namespace kasm51::board {

namespace {

struct Unit {
  std::string_view suffix;
  double seconds;  // 0: machine cycles
};
constexpr Unit kUnits[] = {{"us", 1e-6}, {"ms", 1e-3}, {"s", 1}, {"c", 0}};

bool parse_time(std::string_view text, Stimulus& s) {
  for (const Unit& unit : kUnits) {
    if (text.size() <= unit.suffix.size() || !text.ends_with(unit.suffix)) continue;
    const std::string_view number = text.substr(0, text.size() - unit.suffix.size());
    if (number.find_first_not_of("0123456789.") != std::string_view::npos || number.front() == '.' ||
        number.back() == '.') {
      return false;
    }
    if (unit.seconds == 0) {
      s.in_cycles = true;
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), s.cycles);
      return ec == std::errc{} && end == number.data() + number.size();
    }
    // (strtod: the web build's library has no from_chars for doubles.)
    const std::string copy(number);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value) || value * unit.seconds > 1e6) {
      return false;
    }
    s.seconds = value * unit.seconds;
    return true;
  }
  return false;
}

std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q.append(text);
  q += '"';
  return q;
}

}  // namespace

uint64_t Stimulus::cycle(double clock_hz) const { return in_cycles ? cycles : cycles_in(seconds, clock_hz); }

bool parse_stimulus(std::string_view text, Stimulus& s, std::string& error) {
  s = Stimulus{};
  s.text = std::string(text);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    error = quoted(text) + ": no time (TIME:ACTION, as 5ms:press=5)";
    return false;
  }
  if (!parse_time(text.substr(0, colon), s)) {
    error = quoted(text) + ": bad time " + quoted(text.substr(0, colon)) + " (a number with c, us, ms or s)";
    return false;
  }
  const std::string_view action = text.substr(colon + 1);
  const auto equals = action.find('=');
  const std::string_view what = action.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? std::string_view{} : action.substr(equals + 1);
  if (equals != std::string_view::npos && (what == "press" || what == "release") && !value.empty()) {
    s.kind = what == "press" ? Stimulus::Kind::kPress : Stimulus::Kind::kRelease;
    s.key = std::string(value);
    return true;
  }
  if (const auto pin = parse_pin(what); pin && equals != std::string_view::npos) {
    if (value != "0" && value != "1") {
      error = quoted(text) + ": a pin is set to 0 or 1";
      return false;
    }
    s.kind = Stimulus::Kind::kPin;
    s.pin = *pin;
    s.high = value == "1";
    return true;
  }
  error = quoted(text) + ": unknown action " + quoted(action) + " (press=KEY, release=KEY or Pn.b=0/1)";
  return false;
}

bool parse_stimulus_file(std::string_view text, std::string_view file, std::vector<Stimulus>& items,
                         std::string& error) {
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // A comment starts at a "#" that begins the line or follows a blank,
    // so that the keypad's key "#" can be pressed: 40ms:press=#.
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
        line = line.substr(0, i);
        break;
      }
    }
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    Stimulus s;
    std::string why;
    if (!parse_stimulus(line, s, why)) {
      error = std::string(file) + ":" + std::to_string(line_number) + ": " + why;
      return false;
    }
    items.push_back(std::move(s));
  }
  return true;
}

}  // namespace kasm51::board
