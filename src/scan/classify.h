// The keyword and operand classifier: maps token_buf to one class
// character in class_char. Reads token_buf; writes class_char.
#pragma once

#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// Operand classes.
namespace cls {
inline constexpr char kAtADptr = '0';    // @a+dptr
inline constexpr char kAtAPc = '1';      // @a+pc
inline constexpr char kAtDptr = '2';     // @dptr
inline constexpr char kDptr = '3';       // dptr
inline constexpr char kA = '4';          // a, the accumulator
inline constexpr char kC = '5';          // c, the carry
inline constexpr char kRegister = '6';   // r0 .. r7
inline constexpr char kIndirect = '7';   // any other token starting with '@'
inline constexpr char kImmediate = '8';  // any token starting with '#'
inline constexpr char kOther = ' ';      // numbers, names, everything else
}  // namespace cls

struct Keyword {
  std::string_view text;
  char class_char;
};

// The keyword table in checking order: mnemonic prefixes (cut to three
// characters, or whole when two long), directives and operand keywords.
inline constexpr Keyword kKeywords[] = {
    {"mov", 'a'}, {"xch", 'b'}, {"anl", 'c'}, {"orl", 'd'}, {"xrl", 'e'},
    {"add", 'f'}, {"sub", 'g'}, {"inc", 'h'}, {"dec", 'i'}, {"set", 'j'},
    {"clr", 'k'}, {"cpl", 'l'}, {"swa", 'm'}, {"mul", 'n'}, {"div", 'o'},
    {"pop", 'p'}, {"pus", 'q'}, {"cjn", 'r'}, {"djn", 's'}, {"ret", 't'},
    {"nop", 'u'}, {"ajm", 'v'}, {"ljm", 'w'}, {"sjm", 'x'}, {"jmp", 'y'},
    {"jnb", 'z'}, {"aca", 'A'}, {"lca", 'B'}, {"rl", 'C'},  {"rr", 'D'},
    {"jz", 'E'},  {"jn", 'F'},  {"jc", 'G'},  {"jb", 'H'},  {"dw", 'I'},
    {"db", 'J'},  {"ds", 'K'},  {"da", 'L'},  {"org", '.'}, {"end", ','},
    {"@a+dptr", cls::kAtADptr}, {"@a+pc", cls::kAtAPc}, {"@dptr", cls::kAtDptr},
    {"dptr", cls::kDptr},       {"a", cls::kA},         {"c", cls::kC},
};
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 46);

// The class of a text by the rules of classify_token.
char token_class(std::string_view text);

// Sets class_char from token_buf: the class of the first keyword equal to
// the token, else '6' for r0..r7, '7' for '@...', '8' for '#...', else ' '.
void classify_token(AsmState& s);

}  // namespace kasm51
