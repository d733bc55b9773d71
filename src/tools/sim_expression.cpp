// evaluate_expression and assign_expression: a recursive descent over the
// text, evaluating as it goes.
#include "tools/sim_expression.h"

#include "base/text_case.h"

namespace kasm51 {

namespace {

using What = ExpectItem::What;

bool name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '?'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// A piece of the text in single quotes, for a message.
std::string quoted(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  std::string out(1, '\'');
  out.append(a).append(b).append(c);
  out += '\'';
  return out;
}

// The bit `n` of the byte at direct address `byte`: a byte of the bit
// area 20h-2Fh or a bit-addressable SFR.
bool bit_of(uint64_t byte, uint64_t n, uint16_t& bit) {
  if (n > 7) return false;
  if (byte >= 0x20 && byte <= 0x2F) {
    bit = static_cast<uint16_t>((byte - 0x20) * 8 + n);
    return true;
  }
  if (byte >= 0x80 && byte <= 0xFF && (byte & 7) == 0) {
    bit = static_cast<uint16_t>(byte + n);
    return true;
  }
  return false;
}

class Parser {
 public:
  Parser(std::string_view text, const sim::Machine& m, const ProgramNames& names)
      : text_(text), m_(m), names_(names) {}

  bool whole(ExpressionValue& out, sim::Session* writer) {
    ExpressionValue left;
    if (!logical_or(left)) return false;
    skip();
    if (at("=") && !at("==")) {
      if (!writer) return fail("an expression here cannot write; use == to compare");
      if (!left.place) return fail("the left of = is not a place to write");
      ++pos_;
      ExpressionValue right;
      if (!logical_or(right)) return false;
      if (!end()) return false;
      if (!write_place(*writer, *left.place, right.value, error)) return false;
      out = ExpressionValue{right.value, left.place};
      return true;
    }
    if (!end()) return false;
    out = left;
    return true;
  }

  std::string error;

 private:
  bool fail(std::string why) {
    if (error.empty()) error = std::move(why);
    return false;
  }
  void skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool at(std::string_view op) {
    skip();
    return text_.substr(pos_).starts_with(op);
  }
  bool take(std::string_view op) {
    if (!at(op)) return false;
    pos_ += op.size();
    return true;
  }
  bool end() {
    skip();
    if (pos_ == text_.size()) return true;
    return fail("unexpected " + quoted(text_.substr(pos_, 8)));
  }

  // One level of left-associative binary operators; `ops` lists them with
  // the longer ones first, so that "<=" is not read as "<".
  template <typename Next, typename Apply>
  bool binary(ExpressionValue& v, std::initializer_list<std::string_view> ops, Next next, Apply apply) {
    if (!(this->*next)(v)) return false;
    for (;;) {
      std::string_view found;
      for (std::string_view op : ops)
        if (at(op) && !excluded(op)) {
          found = op;
          break;
        }
      if (found.empty()) return true;
      pos_ += found.size();
      ExpressionValue r;
      if (!(this->*next)(r)) return false;
      int64_t out = 0;
      if (!apply(found, v.value, r.value, out)) return false;
      v = ExpressionValue{out, std::nullopt};
    }
  }
  // An operator that is the start of a longer one of another level: & of
  // &&, | of ||, < of <<, = of ==.
  bool excluded(std::string_view op) {
    const std::string_view rest = text_.substr(pos_);
    if (op == "&") return rest.starts_with("&&");
    if (op == "|") return rest.starts_with("||");
    if (op == "<") return rest.starts_with("<<") || rest.starts_with("<=");
    if (op == ">") return rest.starts_with(">>") || rest.starts_with(">=");
    if (op == "!") return rest.starts_with("!=");
    return false;
  }

  bool logical_or(ExpressionValue& v) {
    return binary(v, {"||"}, &Parser::logical_and, [](std::string_view, int64_t a, int64_t b, int64_t& o) {
      o = (a != 0 || b != 0) ? 1 : 0;
      return true;
    });
  }
  bool logical_and(ExpressionValue& v) {
    return binary(v, {"&&"}, &Parser::bit_or, [](std::string_view, int64_t a, int64_t b, int64_t& o) {
      o = (a != 0 && b != 0) ? 1 : 0;
      return true;
    });
  }
  bool bit_or(ExpressionValue& v) {
    return binary(v, {"|"}, &Parser::bit_xor, [](std::string_view, int64_t a, int64_t b, int64_t& o) {
      o = a | b;
      return true;
    });
  }
  bool bit_xor(ExpressionValue& v) {
    return binary(v, {"^"}, &Parser::bit_and, [](std::string_view, int64_t a, int64_t b, int64_t& o) {
      o = a ^ b;
      return true;
    });
  }
  bool bit_and(ExpressionValue& v) {
    return binary(v, {"&"}, &Parser::equality, [](std::string_view, int64_t a, int64_t b, int64_t& o) {
      o = a & b;
      return true;
    });
  }
  bool equality(ExpressionValue& v) {
    return binary(v, {"==", "!="}, &Parser::relation, [](std::string_view op, int64_t a, int64_t b, int64_t& o) {
      o = (op == "==") == (a == b) ? 1 : 0;
      return true;
    });
  }
  bool relation(ExpressionValue& v) {
    return binary(v, {"<=", ">=", "<", ">"}, &Parser::shift,
                  [](std::string_view op, int64_t a, int64_t b, int64_t& o) {
                    bool r = op == "<=" ? a <= b : op == ">=" ? a >= b : op == "<" ? a < b : a > b;
                    o = r ? 1 : 0;
                    return true;
                  });
  }
  bool shift(ExpressionValue& v) {
    return binary(v, {"<<", ">>"}, &Parser::additive, [this](std::string_view op, int64_t a, int64_t b, int64_t& o) {
      if (b < 0 || b > 63) return fail("a shift by " + std::to_string(b));
      const uint64_t ua = static_cast<uint64_t>(a);
      o = op == "<<" ? static_cast<int64_t>(ua << b) : a >> b;
      return true;
    });
  }
  bool additive(ExpressionValue& v) {
    return binary(v, {"+", "-"}, &Parser::multiplicative, [](std::string_view op, int64_t a, int64_t b, int64_t& o) {
      // Wrapping, as unsigned arithmetic does, never overflowing.
      const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
      o = static_cast<int64_t>(op == "+" ? ua + ub : ua - ub);
      return true;
    });
  }
  bool multiplicative(ExpressionValue& v) {
    return binary(v, {"*", "/", "%"}, &Parser::unary, [this](std::string_view op, int64_t a, int64_t b, int64_t& o) {
      if (op == "*") {
        o = static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
        return true;
      }
      if (b == 0) return fail("division by zero");
      if (b == -1) {  // INT64_MIN / -1 overflows
        o = op == "/" ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : 0;
        return true;
      }
      o = op == "/" ? a / b : a % b;
      return true;
    });
  }
  bool unary(ExpressionValue& v) {
    if (++depth_ > 200) return fail("the expression is nested too deeply");
    bool ok;
    if (take("-")) {
      ok = unary(v);
      v = ExpressionValue{static_cast<int64_t>(0 - static_cast<uint64_t>(v.value)), std::nullopt};
    } else if (take("~")) {
      ok = unary(v);
      v = ExpressionValue{~v.value, std::nullopt};
    } else if (at("!") && !excluded("!")) {
      ++pos_;
      ok = unary(v);
      v = ExpressionValue{v.value == 0 ? 1 : 0, std::nullopt};
    } else {
      ok = primary(v);
    }
    --depth_;
    return ok;
  }

  // A word: a number or a name, with the letters, digits and dots of one.
  std::string_view word() {
    skip();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && name_char(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // ".N" behind a byte: the bit N of it.
  bool bit_suffix(uint64_t byte, ExpressionValue& v, std::string_view shown) {
    if (pos_ + 1 >= text_.size() || text_[pos_] != '.' || !digit(text_[pos_ + 1])) return false;
    ++pos_;
    const std::string_view n = word();
    uint16_t bit = 0;
    if (n.size() != 1 || !bit_of(byte, static_cast<uint64_t>(n[0] - '0'), bit)) {
      fail(quoted(shown, ".", n) + " is not a bit");
      return true;
    }
    const StatePlace place{What::kBit, bit, 1};
    v = ExpressionValue{static_cast<int64_t>(read_place(m_, place)), place};
    return true;
  }
  bool memory(What what, uint64_t limit, ExpressionValue& v) {
    ExpressionValue index;
    if (!logical_or(index)) return false;
    if (!take("]")) return fail("a ']' is missing");
    if (index.value < 0 || static_cast<uint64_t>(index.value) > limit)
      return fail("the address " + std::to_string(index.value) + " is out of range");
    const StatePlace place{what, static_cast<uint16_t>(index.value), 0xFF};
    v = ExpressionValue{static_cast<int64_t>(read_place(m_, place)), place};
    return true;
  }
  const uint16_t* program_name(const std::map<std::string, uint16_t>* table, const std::string& upper) {
    if (!table) return nullptr;
    auto it = table->find(upper);
    return it == table->end() ? nullptr : &it->second;
  }

  bool primary(ExpressionValue& v) {
    if (take("(")) {
      if (!logical_or(v)) return false;
      if (!take(")")) return fail("a ')' is missing");
      v.place.reset();
      return true;
    }
    if (take("@")) {
      const std::string w = ascii_lower(word());
      if (w != "r0" && w != "r1") return fail("@ takes R0 or R1");
      const StatePlace place{What::kIram, sim::reg(m_, w[1] - '0'), 0xFF};
      v = ExpressionValue{static_cast<int64_t>(read_place(m_, place)), place};
      return true;
    }
    skip();
    if (pos_ == text_.size()) return fail("an operand is missing");
    const char c = text_[pos_];
    if (digit(c)) {
      const std::string_view w = word();
      uint64_t n = 0;
      if (!read_sim_number(w, n)) return fail(quoted(w) + " is not a number");
      if (bit_suffix(n, v, w)) return error.empty();
      v = ExpressionValue{static_cast<int64_t>(n), std::nullopt};
      return true;
    }
    if (!name_start(c)) return fail("unexpected " + quoted(std::string_view(&c, 1)));
    const std::string_view w = word();
    const std::string lower = ascii_lower(w);
    if (take("[")) {
      if (lower == "iram") return memory(What::kIram, 0xFF, v);
      if (lower == "xram") return memory(What::kXram, 0xFFFF, v);
      if (lower == "code") return memory(What::kCode, 0xFFFF, v);
      return fail(quoted(w, "[") + " is none of iram[, xram[, code[");
    }
    // A built-in bit with its dot (P1.0, ACC.7) before the plain name.
    if (pos_ + 1 < text_.size() && text_[pos_] == '.' && digit(text_[pos_ + 1])) {
      StatePlace place;
      std::string dotted(w);
      dotted.append(text_.substr(pos_, 2));
      if (place_by_name(dotted, m_.chip, place)) {
        pos_ += 2;
        v = ExpressionValue{static_cast<int64_t>(read_place(m_, place)), place};
        return true;
      }
    }
    StatePlace place;
    const bool bracket_free = lower != "iram" && lower != "xram" && lower != "code";
    if (bracket_free && place_by_name(w, m_.chip, place)) {
      v = ExpressionValue{static_cast<int64_t>(read_place(m_, place)), place};
      if (place.what == What::kByte && bit_suffix(place.address, v, w)) return error.empty();
      return true;
    }
    const std::string upper = ascii_upper(w);
    if (const uint16_t* data = program_name(names_.data, upper)) {
      const StatePlace named{What::kByte, static_cast<uint16_t>(*data & 0xFF), 0xFF};
      v = ExpressionValue{static_cast<int64_t>(read_place(m_, named)), named};
      if (bit_suffix(*data, v, w)) return error.empty();
      return true;
    }
    if (const uint16_t* label = program_name(names_.labels, upper)) {
      v = ExpressionValue{*label, std::nullopt};
      return true;
    }
    return fail("unknown name " + quoted(w));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  const sim::Machine& m_;
  const ProgramNames& names_;
};

}  // namespace

bool evaluate_expression(std::string_view text, const sim::Machine& m, const ProgramNames& names,
                         ExpressionValue& result, std::string& error) {
  Parser p(text, m, names);
  if (p.whole(result, nullptr)) return true;
  error = p.error;
  return false;
}

bool assign_expression(std::string_view text, sim::Session& session, const ProgramNames& names,
                       ExpressionValue& result, std::string& error) {
  Parser p(text, session.state(), names);
  if (p.whole(result, &session)) return true;
  error = p.error;
  return false;
}

bool write_place(sim::Session& session, const StatePlace& place, int64_t value, std::string& error) {
  if (place.what == What::kCycles || place.what == What::kInstructions || place.what == What::kSerial) {
    error = "the count cannot be written";
    return false;
  }
  if (value < 0 || static_cast<uint64_t>(value) > place.limit) {
    error = "the value " + std::to_string(value) + " is out of range";
    return false;
  }
  const sim::Machine& m = session.state();
  const uint8_t byte = static_cast<uint8_t>(value);
  auto direct = [&](uint8_t address, uint8_t v) {
    session.write(address < 0x80 ? sim::Space::kIram : sim::Space::kSfr, address, v);
  };
  switch (place.what) {
    case What::kByte: direct(static_cast<uint8_t>(place.address), byte); break;
    case What::kBit: {
      const uint8_t bit = static_cast<uint8_t>(place.address);
      const uint8_t address = bit < 0x80 ? static_cast<uint8_t>(0x20 + (bit >> 3)) : (bit & 0xF8);
      const uint8_t old = address < 0x80 ? m.iram[address] : m.sfr[address - 0x80];
      const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
      direct(address, static_cast<uint8_t>(value != 0 ? old | mask : old & ~mask));
      break;
    }
    case What::kRegister:
      session.write(sim::Space::kIram, static_cast<uint16_t>((m.sfr[sim::sfr::kPsw - 0x80] & 0x18) + place.address), byte);
      break;
    case What::kDptr:
      session.write(sim::Space::kSfr, sim::sfr::kDpl, static_cast<uint8_t>(value));
      session.write(sim::Space::kSfr, sim::sfr::kDph, static_cast<uint8_t>(value >> 8));
      break;
    case What::kPc: session.set_pc(static_cast<uint16_t>(value)); break;
    case What::kIram:
      if (place.address >= 0x80 && m.chip != sim::Chip::k8052) {
        error = "the 8051 has no internal RAM above 7Fh";
        return false;
      }
      session.write(sim::Space::kIram, place.address, byte);
      break;
    case What::kXram: session.write(sim::Space::kXram, place.address, byte); break;
    case What::kCode: session.write_code(place.address, byte); break;
    default: break;
  }
  return true;
}

}  // namespace kasm51
