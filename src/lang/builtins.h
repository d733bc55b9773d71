// What the built-in register and bit names and the operand keywords
// stand for, in words, for hover and completion. The names and their
// addresses are the symbol table's own (operands/symbols.h).
#pragma once

#include <string_view>

namespace kasm51::lang {

struct BuiltinInfo {
  std::string_view name;
  bool bit;                     // a bit address, else a register's
  std::string_view description;
};

// The description of a built-in name, or null for any other name.
const BuiltinInfo* builtin_info(std::string_view name);

// What an operand keyword stands for (r0 to r7, dptr, c, ab, @r0, ...),
// or empty when the word is none.
std::string_view operand_keyword(std::string_view word);

}  // namespace kasm51::lang
