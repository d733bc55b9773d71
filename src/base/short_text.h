// Texts of at most seven characters packed, with their length, into one
// 64-bit number. The keyword and built-in name tables hold their entries
// so, and a token is compared with a candidate in one step instead of a
// string comparison: classifying and looking up names runs for every token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kasm51 {

inline constexpr std::size_t kShortTextMax = 7;

// The key of a text of at most kShortTextMax characters: the length in the
// low byte, then the characters. Two such texts are equal exactly when
// their keys are.
constexpr uint64_t short_text_key(std::string_view text) {
  uint64_t key = text.size();
  for (std::size_t i = 0; i < text.size(); ++i)
    key |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * (i + 1));
  return key;
}

}  // namespace kasm51
