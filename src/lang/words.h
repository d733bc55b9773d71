// Letters, name characters and words of a source line as the editor side
// reads them: without regard to case, as the assembler's normaliser makes
// every line lower case before it reads it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "lang/text_lines.h"

namespace kasm51::lang {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

inline std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

// The texts one after another.
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// A character of a name: letter, digit or '_'.
inline bool is_name_char(char c) {
  c = lower(c);
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// What separates the fields of a statement (and a label from its colon).
inline bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A span of text without the blanks and tabs at either end.
inline Span trim_blanks(std::string_view text, Span s) {
  while (s.begin < s.end && is_blank(text[s.begin])) ++s.begin;
  while (s.end > s.begin && is_blank(text[s.end - 1])) --s.end;
  return s;
}

// A name as the assembler takes one: a letter, then letters, digits and '_'.
inline bool is_valid_name(std::string_view name) {
  if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) return false;
  for (char c : name)
    if (!is_name_char(c)) return false;
  return true;
}

// The run of name characters in text[within] around offset (or ending
// right at it); empty when there is none.
inline Span word_at(std::string_view text, Span within, std::size_t offset) {
  if (offset < within.begin || offset > within.end) return {};
  std::size_t begin = offset, end = offset;
  while (begin > within.begin && is_name_char(text[begin - 1])) --begin;
  while (end < within.end && is_name_char(text[end])) ++end;
  return {static_cast<uint32_t>(begin), static_cast<uint32_t>(end)};
}

}  // namespace kasm51::lang
