// parse_expect and failed_expectations: names, numbers and comparisons.
#include "tools/sim_expect.h"

#include <cstdio>
#include <sstream>

#include "base/text_case.h"
#include "board/buttons.h"
#include "board/lcd.h"
#include "board/leds.h"
#include "base/asm_state.h"
#include "hex/record_text.h"
#include "isa/sfr_names.h"
#include "operands/number.h"
#include "operands/symbols.h"

namespace kasm51 {

namespace {

bool equal_names(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// Splits the text at blanks outside double quotes.
std::vector<std::string> split_items(std::string_view text, bool& unterminated) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  unterminated = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (quoted && c == '\\' && i + 1 < text.size()) {
      item += c;
      item += text[++i];
      continue;
    }
    item += c;
  }
  if (quoted) unterminated = true;
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

// The text between the quotes with its escapes read.
bool unquote(std::string_view quoted, std::string& out) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
  quoted = quoted.substr(1, quoted.size() - 2);
  out.clear();
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == quoted.size()) return false;
    switch (quoted[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 >= quoted.size()) return false;
        const int high = hex::hex_digit_value(quoted[i + 1]), low = hex::hex_digit_value(quoted[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high << 4 | low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string hex_text(uint64_t value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llXh", digits, static_cast<unsigned long long>(value));
  return buf;
}

// A number as the assembler writes it, two digits at least: 0F0h, 05h.
std::string asm_hex(uint64_t value) {
  std::string t = hex_text(value, 2);
  if (t[0] >= 'A' && t[0] <= 'F') t.insert(t.begin(), '0');
  return t;
}

// A text in double quotes, with the escapes an item of --expect reads.
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      shown += buf;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + '"';
}

// A board's number as shown: bits (LEDs, contacts) in hex, the rest in decimal.
std::string board_number(const board::Board& board, std::string_view name, int64_t value) {
  if (board.find<board::Leds>(name) || board.find<board::Buttons>(name)) return asm_hex(static_cast<uint64_t>(value));
  return std::to_string(value);
}

// The read-out named `name` as written, or else in lower case (lcd.LINE1,
// LEDS), as the machine's names are read in any case.
std::optional<board::ReadOut> board_read_out(const board::Board& board, std::string_view name) {
  if (auto out = board.read_out(name)) return out;
  return board.read_out(ascii_lower(name));
}

// A bracketed address: iram[30h]. kNone when the name is not WORD[...].
enum class Bracketed : uint8_t { kNone, kAddress, kNotANumber, kOutOfRange };
Bracketed bracketed(std::string_view name, std::string_view word, uint64_t limit, uint16_t& address) {
  if (name.size() < word.size() + 3 || !equal_names(name.substr(0, word.size()), word) ||
      name[word.size()] != '[' || name.back() != ']')
    return Bracketed::kNone;
  const std::string_view inside = name.substr(word.size() + 1, name.size() - word.size() - 2);
  uint64_t v = 0;
  if (!read_sim_number(inside, v)) return number_too_large(inside) ? Bracketed::kOutOfRange : Bracketed::kNotANumber;
  if (v > limit) return Bracketed::kOutOfRange;
  address = static_cast<uint16_t>(v);
  return Bracketed::kAddress;
}

// The digits of a number as the assembler writes them, its radix and
// whether they are that: read_sim_number and number_too_large.
bool literal_digits(std::string_view text, std::string& literal, std::string_view& digits, unsigned& radix) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  literal = ascii_lower(text);
  // The assembler's reader says whether the digits fit the radix; the
  // value is read again here without its 16-bit wrap.
  std::ostringstream quiet;
  AsmState s(AsmIo{&quiet, nullptr, &quiet, nullptr, nullptr, nullptr});
  parse_literal(s, literal, -1);
  if (!s.no_error) return false;
  radix = 10;
  digits = literal;
  if (literal.back() == 'h') radix = 16;
  if (literal.back() == 'b') radix = 2;
  if (radix != 10) digits.remove_suffix(1);
  return true;
}

}  // namespace

bool read_sim_number(std::string_view text, uint64_t& value) {
  std::string literal;
  std::string_view digits;
  unsigned radix = 10;
  if (!literal_digits(text, literal, digits, radix)) return false;
  uint64_t v = 0;
  for (char c : digits) {
    const unsigned d = static_cast<unsigned>(hex::hex_digit_value(c));
    if (v > (~uint64_t{0} - d) / radix) return false;
    v = v * radix + d;
  }
  value = v;
  return true;
}

bool read_quoted(std::string_view quoted, std::string& out) { return unquote(quoted, out); }

bool number_too_large(std::string_view text) {
  std::string literal;
  std::string_view digits;
  unsigned radix = 10;
  uint64_t value = 0;
  return literal_digits(text, literal, digits, radix) && !read_sim_number(text, value);
}

namespace {

// The address of a name in one of the name tables, for this chip.
template <std::size_t N>
bool find_name(const isa::SfrName (&table)[N], std::string_view name, sim::Chip chip, uint8_t& address) {
  for (const isa::SfrName& s : table)
    if ((chip == sim::Chip::k8052 || !s.chip_8052) && equal_names(s.name, name)) {
      address = s.address;
      return true;
    }
  return false;
}

}  // namespace

bool sfr_by_name(std::string_view name, sim::Chip chip, uint8_t& address) {
  if (find_name(isa::kSfrNames, name, chip, address)) return true;
  // The assembler's second names of ACC, IE and IP.
  const std::string lname = ascii_lower(name);
  const PredefinedSymbol* p = find_predefined(lname);
  if (p && (lname == "a" || lname == "iec" || lname == "ipc")) {
    address = static_cast<uint8_t>(p->value);
    return true;
  }
  return false;
}

bool bit_by_name(std::string_view name, sim::Chip chip, uint8_t& bit) {
  if (find_name(isa::kBitNames, name, chip, bit)) return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot + 2 != name.size() || name[dot + 1] < '0' || name[dot + 1] > '7')
    return false;
  uint8_t byte = 0;
  if (!sfr_by_name(name.substr(0, dot), chip, byte) || (byte & 7) != 0) return false;
  bit = static_cast<uint8_t>(byte + (name[dot + 1] - '0'));
  return true;
}

namespace {

// The memories an item names by an address in brackets.
struct Memory {
  std::string_view word;
  uint64_t limit;
  const char* highest;
  ExpectItem::What what;
};
constexpr Memory kMemories[] = {
    {"iram", 0xFF, "0FFh", ExpectItem::What::kIram},
    {"xram", 0xFFFF, "0FFFFh", ExpectItem::What::kXram},
    {"code", 0xFFFF, "0FFFFh", ExpectItem::What::kCode},
};

const Memory* memory_named(std::string_view name) {
  uint16_t unused = 0;
  for (const Memory& m : kMemories)
    if (bracketed(name, m.word, m.limit, unused) != Bracketed::kNone) return &m;
  return nullptr;
}

}  // namespace

bool place_by_name(std::string_view name, sim::Chip chip, StatePlace& place) {
  uint8_t address = 0;
  const std::string lname = ascii_lower(name);
  place = StatePlace{};
  if (lname == "dptr") {
    place.what = ExpectItem::What::kDptr;
    place.limit = 0xFFFF;
  } else if (lname == "pc") {
    place.what = ExpectItem::What::kPc;
    place.limit = 0xFFFF;
  } else if (lname == "cycles") {
    place.what = ExpectItem::What::kCycles;
    place.limit = ~uint64_t{0};
  } else if (lname == "instructions") {
    place.what = ExpectItem::What::kInstructions;
    place.limit = ~uint64_t{0};
  } else if (lname.size() == 2 && lname[0] == 'r' && lname[1] >= '0' && lname[1] <= '7') {
    place.what = ExpectItem::What::kRegister;
    place.address = static_cast<uint16_t>(lname[1] - '0');
  } else if (bracketed(name, "iram", 0xFF, place.address) == Bracketed::kAddress) {
    place.what = ExpectItem::What::kIram;
  } else if (bracketed(name, "xram", 0xFFFF, place.address) == Bracketed::kAddress) {
    place.what = ExpectItem::What::kXram;
  } else if (bracketed(name, "code", 0xFFFF, place.address) == Bracketed::kAddress) {
    place.what = ExpectItem::What::kCode;
  } else if (bit_by_name(name, chip, address)) {
    place.what = ExpectItem::What::kBit;
    place.address = address;
    place.limit = 1;
  } else if (sfr_by_name(name, chip, address)) {
    place.what = ExpectItem::What::kByte;
    place.address = address;
  } else {
    return false;
  }
  return true;
}

uint64_t read_place(const sim::Machine& m, const StatePlace& place) {
  switch (place.what) {
    case ExpectItem::What::kByte: {
      const uint8_t a = static_cast<uint8_t>(place.address);
      return (a & 0xCF) == 0x80 ? m.sfr[a - 0x80] : sim::read_direct(m, a);  // ports: the latch
    }
    case ExpectItem::What::kBit: {
      const uint8_t bit = static_cast<uint8_t>(place.address);
      const uint8_t byte = bit < 0x80 ? static_cast<uint8_t>(0x20 + (bit >> 3)) : (bit & 0xF8);
      const uint8_t v = (byte & 0xCF) == 0x80 ? m.sfr[byte - 0x80] : sim::read_direct(m, byte);
      return (v >> (bit & 7)) & 1;
    }
    case ExpectItem::What::kRegister: return sim::reg(m, place.address);
    case ExpectItem::What::kDptr: return static_cast<uint64_t>(m.sfr[sim::sfr::kDph - 0x80] << 8 | m.sfr[sim::sfr::kDpl - 0x80]);
    case ExpectItem::What::kPc: return m.pc;
    case ExpectItem::What::kIram: return m.iram[place.address & 0xFF];
    case ExpectItem::What::kXram: return place.address < m.xram.size() ? m.xram[place.address] : 0;
    case ExpectItem::What::kCode: return place.address < m.code.size() ? m.code[place.address] : 0xFF;
    case ExpectItem::What::kCycles: return m.cycles;
    case ExpectItem::What::kInstructions: return m.instructions;
    case ExpectItem::What::kSerial:
    case ExpectItem::What::kBoard: break;
  }
  return 0;
}

bool parse_expect(std::string_view text, sim::Chip chip, std::vector<ExpectItem>& items, std::string& error,
                  const board::Board* board) {
  bool unterminated = false;
  const std::vector<std::string> words = split_items(text, unterminated);
  if (unterminated) {
    error = "bad --expect text: a double quote is not closed";
    return false;
  }
  // An empty text would check nothing and pass, like a check that found
  // nothing to check.
  if (words.empty()) {
    error = "bad --expect text: it holds no item";
    return false;
  }
  for (const std::string& word : words) {
    ExpectItem item;
    item.text = word;
    auto bad = [&](const std::string& why) {
      error = "bad --expect item '" + word + "': " + why;
      return false;
    };
    std::size_t op = word.find_first_of("<>=");
    if (op == std::string::npos || op == 0) return bad("NAME=VALUE, NAME<=VALUE or NAME>=VALUE");
    std::string_view name(word.data(), op);
    std::string_view rest = std::string_view(word).substr(op);
    if (rest.starts_with("<=")) {
      item.compare = ExpectItem::Compare::kAtMost;
      rest.remove_prefix(2);
    } else if (rest.starts_with(">=")) {
      item.compare = ExpectItem::Compare::kAtLeast;
      rest.remove_prefix(2);
    } else if (rest.starts_with("=")) {
      rest.remove_prefix(1);
    } else {
      return bad("NAME=VALUE, NAME<=VALUE or NAME>=VALUE");
    }
    if (equal_names(name, "serial")) {
      if (item.compare != ExpectItem::Compare::kEqual) return bad("serial takes = only");
      if (!unquote(rest, item.serial)) return bad("the text must be in double quotes");
      item.what = ExpectItem::What::kSerial;
      items.push_back(std::move(item));
      continue;
    }
    if (const Memory* memory = memory_named(name)) {
      uint16_t address = 0;
      switch (bracketed(name, memory->word, memory->limit, address)) {
        case Bracketed::kNotANumber: return bad("the address must be a number such as 30h");
        case Bracketed::kOutOfRange: return bad(std::string("the address is above ") + memory->highest);
        default: break;
      }
    }
    StatePlace place;
    if (!place_by_name(name, chip, place)) {
      // What the board shows: its parts' read-outs, by name.
      const std::optional<board::ReadOut> out = board ? board_read_out(*board, name) : std::nullopt;
      if (!out) return bad("unknown name '" + std::string(name) + "'");
      item.what = ExpectItem::What::kBoard;
      item.board_name = board->read_out(name) ? std::string(name) : ascii_lower(name);
      item.board_text = out->is_text;
      if (out->is_text) {
        if (item.compare != ExpectItem::Compare::kEqual) return bad(item.board_name + " takes = only");
        if (!unquote(rest, item.serial)) return bad("the text must be in double quotes");
        items.push_back(std::move(item));
        continue;
      }
      const bool negative = rest.starts_with("-");
      if (negative) rest.remove_prefix(1);
      uint64_t n = 0;
      if (number_too_large(rest) || (read_sim_number(rest, n) && n > (uint64_t{1} << 62)))
        return bad("the value is out of range");
      if (!read_sim_number(rest, n)) return bad("the value must be a number such as 50, -50 or 0F0h");
      item.board_value = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
      items.push_back(std::move(item));
      continue;
    }
    item.what = place.what;
    item.address = place.address;
    const uint64_t limit = place.limit;
    if (number_too_large(rest)) return bad("the value is out of range");
    if (!read_sim_number(rest, item.value)) return bad("the value must be a number such as 37h, 55 or 0101b");
    if (item.value > limit) return bad("the value is out of range");
    items.push_back(std::move(item));
  }
  return true;
}

std::vector<std::string> failed_expectations(const sim::Machine& m, const std::vector<ExpectItem>& items,
                                             const board::Board* board) {
  std::vector<std::string> failed;
  for (const ExpectItem& item : items) {
    if (item.what == ExpectItem::What::kBoard) {
      const auto out = board ? board->read_out(item.board_name) : std::nullopt;
      if (!out) {
        failed.push_back(item.text + " (no such read-out on the board)");
      } else if (item.board_text) {
        if (out->text != item.serial) failed.push_back(item.text + " (found " + quoted(out->text) + ")");
      } else {
        const int64_t found = out->number;
        const bool holds = item.compare == ExpectItem::Compare::kEqual   ? found == item.board_value
                           : item.compare == ExpectItem::Compare::kAtMost ? found <= item.board_value
                                                                          : found >= item.board_value;
        if (!holds) failed.push_back(item.text + " (found " + board_number(*board, item.board_name, found) + ")");
      }
      continue;
    }
    if (item.what == ExpectItem::What::kSerial) {
      // serial_out may hold only the first of the bytes sent.
      const uint64_t more = m.serial_sent > m.serial_out.size() ? m.serial_sent - m.serial_out.size() : 0;
      if (more != 0 || m.serial_out != item.serial) {
        failed.push_back(item.text + " (found " + quoted(m.serial_out) +
                         (more != 0 ? " and " + std::to_string(more) + " bytes more" : std::string()) + ")");
      }
      continue;
    }
    const uint64_t found = read_place(m, StatePlace{item.what, item.address});
    std::string shown;
    switch (item.what) {
      case ExpectItem::What::kBit:
      case ExpectItem::What::kCycles:
      case ExpectItem::What::kInstructions: shown = std::to_string(found); break;
      case ExpectItem::What::kDptr:
      case ExpectItem::What::kPc: shown = hex_text(found, 4); break;
      case ExpectItem::What::kSerial:
      case ExpectItem::What::kBoard: break;
      default: shown = hex_text(found, 2); break;
    }
    bool holds = false;
    switch (item.compare) {
      case ExpectItem::Compare::kEqual: holds = found == item.value; break;
      case ExpectItem::Compare::kAtMost: holds = found <= item.value; break;
      case ExpectItem::Compare::kAtLeast: holds = found >= item.value; break;
    }
    if (!holds) failed.push_back(item.text + " (found " + shown + ")");
  }
  return failed;
}

std::string board_dump(const board::Board& board) {
  std::string text;
  for (const auto& part : board.parts()) {
    const std::string& name = part->name();
    if (const auto* lcd = board.find<board::Lcd>(name)) {
      for (int line = 1; line <= lcd->lines(); ++line) {
        const std::string item = name + ".line" + std::to_string(line);
        if (const auto out = board.read_out(item)) text += item + "=" + quoted(out->text) + "\n";
      }
      continue;
    }
    const auto out = board.read_out(name);
    if (!out) continue;  // a part without a read-out of its own (a keypad)
    text += name + "=" + (out->is_text ? quoted(out->text) : board_number(board, name, out->number)) + "\n";
  }
  const std::vector<board::Note> notes = board.notes();
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // The notes between the first and the newest kept are counted only.
    if (i == board::Board::kFirstNotes && board.notes_left_out() != 0)
      text += std::to_string(board.notes_left_out()) + " more notes\n";
    const board::Note& note = notes[i];
    text += "note at " + std::to_string(note.cycle) + ": " + note.part + ": " + note.text + "\n";
  }
  return text;
}

}  // namespace kasm51
