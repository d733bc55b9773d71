// The symbol table: the built-in register and bit names and the user
// symbols (labels and DATA names). Reads location_counter, pass and
// names_8052; writes symbol_list and its index; reports error 3 and the
// catch-all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

struct PredefinedSymbol {
  uint16_t value;
  std::string_view name;
};

// The special-function-register and bit names of the 8051, in table order.
inline constexpr PredefinedSymbol kPredefinedSymbols[] = {
    {0xB8, "ipc"}, {0xA8, "iec"}, {0x99, "sbuf"}, {0x8C, "th0"}, {0x8D, "th1"},
    {0x8A, "tl0"}, {0x8B, "tl1"}, {0x89, "tmod"}, {0x87, "pcon"}, {0x82, "dpl"},
    {0x83, "dph"}, {0x81, "sp"},  {0xF0, "b"},    {0xE0, "a"},   {0xE0, "acc"},
    {0xD0, "psw"}, {0xB8, "ip"},  {0xB0, "p3"},   {0xA8, "ie"},  {0xA0, "p2"},
    {0x98, "scon"}, {0x90, "p1"}, {0x88, "tcon"}, {0x80, "p0"},  {0xD0, "p"},
    {0xD2, "ov"},  {0xD3, "rs0"}, {0xD4, "rs1"},  {0xD5, "f0"},  {0xD6, "ac"},
    {0xD7, "cy"},  {0xB8, "px0"}, {0xB9, "pt0"},  {0xBA, "px1"}, {0xBB, "pt1"},
    {0xBC, "ps"},  {0xA8, "ex0"}, {0xA9, "et0"},  {0xAA, "ex1"}, {0xAB, "et1"},
    {0xAC, "es"},  {0xAF, "ea"},  {0x98, "ri"},   {0x99, "ti"},  {0x9B, "tb8"},
    {0x9A, "rb8"}, {0x9C, "ren"}, {0x9D, "sm2"},  {0x9E, "sm1"}, {0x88, "it0"},
    {0x8A, "it1"}, {0x9F, "sm0"}, {0x8D, "tf0"},  {0x89, "ie0"}, {0x8B, "ie1"},
    {0x8C, "tr0"}, {0x8E, "tr1"}, {0x8F, "tf1"},
};
static_assert(sizeof(kPredefinedSymbols) / sizeof(kPredefinedSymbols[0]) == 58);

// The built-in entry of that name, or null.
const PredefinedSymbol* find_predefined(std::string_view name);

// The address of a timer 2 name of the 8052 (t2con, rcap2l, rcap2h, tl2,
// th2 and the bits tf2, exf2, rclk, tclk, exen2, tr2, c_t2, cp_rl2, et2,
// pt2; isa/sfr_names.h), written as the normaliser leaves it (lower case).
// False for any other name.
bool timer2_name(std::string_view name, uint16_t& address);

// The value of a built-in name for this run: the 8051's, or in a run for
// the 8052 (s.names_8052) a timer 2 name, unless the source has defined a
// name of its own by it. False when the name is no built-in one.
bool builtin_value(AsmState& s, std::string_view name, uint16_t& value);

// The user symbol of that name, or null.
Symbol* find_symbol(AsmState& s, std::string_view name);

// The single entry point for names. A reference (define false) to a
// built-in name gives its value; otherwise the user symbol is created or
// completed: 2 for a first reference, FFFEh for a later one before the
// definition, the stored value once defined. A definition stores
// location_counter; defining a built-in name, or a user name twice in pass
// 1, is error 3. A timer 2 name of the 8052 (a run for the 8052) is no
// such name: the source may define it, and its own name then wins; until
// the definition (pass 1) a reference reads the 8052's address, which
// gives every statement its size, as the 8051's names do.
uint16_t lookup_symbol(AsmState& s, std::string_view name, bool define);

// Defines a name as lookup_symbol does, with `value` in place of the
// location counter: a DATA name.
void define_value(AsmState& s, std::string_view name, uint16_t value);

}  // namespace kasm51
