// The descriptions of the built-in names and the operand keywords.
#include "lang/builtins.h"

namespace kasm51::lang {

namespace {

constexpr BuiltinInfo kBuiltins[] = {
    {"ipc", false, "interrupt-priority register (second name of IP)"},
    {"iec", false, "interrupt-enable register (second name of IE)"},
    {"sbuf", false, "serial buffer register"},
    {"th0", false, "timer 0 high byte"},
    {"th1", false, "timer 1 high byte"},
    {"tl0", false, "timer 0 low byte"},
    {"tl1", false, "timer 1 low byte"},
    {"tmod", false, "timer mode register"},
    {"pcon", false, "power control register"},
    {"dpl", false, "data pointer low byte"},
    {"dph", false, "data pointer high byte"},
    {"sp", false, "stack pointer"},
    {"b", false, "B register"},
    {"a", false, "accumulator"},
    {"acc", false, "accumulator"},
    {"psw", false, "program status word"},
    {"ip", false, "interrupt-priority register"},
    {"p3", false, "port 3"},
    {"ie", false, "interrupt-enable register"},
    {"p2", false, "port 2"},
    {"scon", false, "serial control register"},
    {"p1", false, "port 1"},
    {"tcon", false, "timer control register"},
    {"p0", false, "port 0"},
    {"p", true, "bit 0 of PSW (parity)"},
    {"ov", true, "bit 2 of PSW (overflow)"},
    {"rs0", true, "bit 3 of PSW (register bank select 0)"},
    {"rs1", true, "bit 4 of PSW (register bank select 1)"},
    {"f0", true, "bit 5 of PSW (user flag 0)"},
    {"ac", true, "bit 6 of PSW (auxiliary carry)"},
    {"cy", true, "bit 7 of PSW (carry)"},
    {"px0", true, "bit 0 of IP (external interrupt 0 priority)"},
    {"pt0", true, "bit 1 of IP (timer 0 interrupt priority)"},
    {"px1", true, "bit 2 of IP (external interrupt 1 priority)"},
    {"pt1", true, "bit 3 of IP (timer 1 interrupt priority)"},
    {"ps", true, "bit 4 of IP (serial interrupt priority)"},
    {"ex0", true, "bit 0 of IE (external interrupt 0 enable)"},
    {"et0", true, "bit 1 of IE (timer 0 interrupt enable)"},
    {"ex1", true, "bit 2 of IE (external interrupt 1 enable)"},
    {"et1", true, "bit 3 of IE (timer 1 interrupt enable)"},
    {"es", true, "bit 4 of IE (serial interrupt enable)"},
    {"ea", true, "bit 7 of IE (all interrupts enable)"},
    {"ri", true, "bit 0 of SCON (receive interrupt)"},
    {"ti", true, "bit 1 of SCON (transmit interrupt)"},
    {"tb8", true, "bit 3 of SCON (ninth bit to transmit)"},
    {"rb8", true, "bit 2 of SCON (ninth bit received)"},
    {"ren", true, "bit 4 of SCON (receive enable)"},
    {"sm2", true, "bit 5 of SCON (serial mode bit 2)"},
    {"sm1", true, "bit 6 of SCON (serial mode bit 1)"},
    {"it0", true, "bit 0 of TCON (external interrupt 0 on an edge)"},
    {"it1", true, "bit 2 of TCON (external interrupt 1 on an edge)"},
    {"sm0", true, "bit 7 of SCON (serial mode bit 0)"},
    {"tf0", true, "bit 5 of TCON (timer 0 overflow)"},
    {"ie0", true, "bit 1 of TCON (external interrupt 0 flag)"},
    {"ie1", true, "bit 3 of TCON (external interrupt 1 flag)"},
    {"tr0", true, "bit 4 of TCON (timer 0 run)"},
    {"tr1", true, "bit 6 of TCON (timer 1 run)"},
    {"tf1", true, "bit 7 of TCON (timer 1 overflow)"},
};

struct Keyword {
  std::string_view word;
  std::string_view meaning;
};

constexpr Keyword kOperandKeywords[] = {
    {"dptr", "DPTR, the 16-bit data pointer (DPH and DPL)"},
    {"c", "C, the carry flag (bit CY, D7h)"},
    {"ab", "AB, the pair of A and B that MUL and DIV work on"},
    {"pc", "PC, the program counter"},
    {"@dptr", "@DPTR, the external data memory byte DPTR points to"},
    {"@a+dptr", "@A+DPTR, the code byte at DPTR plus A"},
    {"@a+pc", "@A+PC, the code byte at the next instruction's address plus A"},
};

constexpr std::string_view kRegisters[] = {
    "R0, working register 0 of the selected bank", "R1, working register 1 of the selected bank",
    "R2, working register 2 of the selected bank", "R3, working register 3 of the selected bank",
    "R4, working register 4 of the selected bank", "R5, working register 5 of the selected bank",
    "R6, working register 6 of the selected bank", "R7, working register 7 of the selected bank",
};

constexpr std::string_view kIndirect[] = {
    "@R0, the internal RAM byte that R0 points to",
    "@R1, the internal RAM byte that R1 points to",
};

}  // namespace

const BuiltinInfo* builtin_info(std::string_view name) {
  for (const BuiltinInfo& b : kBuiltins)
    if (b.name == name) return &b;
  return nullptr;
}

std::string_view operand_keyword(std::string_view word) {
  for (const Keyword& k : kOperandKeywords)
    if (k.word == word) return k.meaning;
  if (word.size() == 2 && word[0] == 'r' && word[1] >= '0' && word[1] <= '7') return kRegisters[word[1] - '0'];
  if (word.size() == 3 && word[0] == '@' && word[1] == 'r' && (word[2] == '0' || word[2] == '1'))
    return kIndirect[word[2] - '0'];
  return {};
}

}  // namespace kasm51::lang
