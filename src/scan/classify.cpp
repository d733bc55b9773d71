// classify_token over the keyword table and the operand-form rules.
#include "scan/classify.h"

#include <array>
#include <bit>
#include <cstdint>

#include "scan/scanner.h"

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

}  // namespace

void classify_token(AsmState& s) {
  const std::string& t = s.token_buf;
  s.class_char = cls::kOther;
  // Only the keywords that begin with the token's first character are
  // compared, still in table order.
  const auto first = static_cast<unsigned char>(char_at(t, 0));
  for (uint64_t bits = first < 128 ? kKeywordsByFirst[first] : 0; bits != 0; bits &= bits - 1) {
    const Keyword& k = kKeywords[std::countr_zero(bits)];
    if (str_equal(t, k.text)) {
      s.class_char = k.class_char;
      return;
    }
  }
  if (t.size() == 2 && t[0] == 'r' && t[1] >= '0' && t[1] <= '7') {
    s.class_char = cls::kRegister;
  } else if (!t.empty() && t[0] == '@') {
    s.class_char = cls::kIndirect;
  } else if (!t.empty() && t[0] == '#') {
    s.class_char = cls::kImmediate;
  }
}

}  // namespace kasm51
