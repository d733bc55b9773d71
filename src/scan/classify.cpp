// classify_token over the keyword table and the operand-form rules.
#include "scan/classify.h"

#include <array>
#include <bit>
#include <cstdint>

#include "base/short_text.h"

namespace kasm51 {

namespace {

// For each first character, the set of keywords (bit i: kKeywords[i])
// whose text begins with it.
constexpr std::array<uint64_t, 128> kKeywordsByFirst = [] {
  std::array<uint64_t, 128> sets{};
  for (std::size_t i = 0; i < std::size(kKeywords); ++i)
    sets[static_cast<unsigned char>(kKeywords[i].text[0])] |= uint64_t{1} << i;
  return sets;
}();

// The keywords' texts as short-text keys, in table order.
constexpr std::array<uint64_t, std::size(kKeywords)> kKeywordKeys = [] {
  std::array<uint64_t, std::size(kKeywords)> keys{};
  for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
    static_assert(kShortTextMax >= 7);  // the longest keyword, "@a+dptr"
    keys[i] = short_text_key(kKeywords[i].text);
  }
  return keys;
}();

}  // namespace

char token_class(std::string_view t) {
  if (t.empty()) return cls::kOther;
  const auto first = static_cast<unsigned char>(t[0]);
  // The operand forms that no keyword shares are told first: an immediate,
  // a number, a register.
  if (first == '#') return cls::kImmediate;
  if (is_digit(static_cast<char>(first))) return cls::kOther;
  if (t.size() == 2 && first == 'r' && t[1] >= '0' && t[1] <= '7') return cls::kRegister;
  // Only the keywords that begin with the token's first character are
  // compared, still in table order.
  if (t.size() <= kShortTextMax && first < 128) {
    const uint64_t key = short_text_key(t);
    for (uint64_t bits = kKeywordsByFirst[first]; bits != 0; bits &= bits - 1) {
      const int i = std::countr_zero(bits);
      if (kKeywordKeys[i] == key) return kKeywords[i].class_char;
    }
  }
  return first == '@' ? cls::kIndirect : cls::kOther;
}

void classify_token(AsmState& s) { s.class_char = token_class(s.token_buf); }

}  // namespace kasm51
