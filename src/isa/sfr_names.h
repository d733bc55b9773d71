// The names of the 8051's special function registers and of its named
// bits, as programs write them (upper case), with the 8052's timer 2 apart.
// Constant data: the disassembler names direct addresses and bits with
// it, the simulator's front ends read names through it. The assembler's
// built-in names (operands/symbols.h) are the 8051 part of it.
#pragma once

#include <cstdint>
#include <string_view>

namespace kasm51::isa {

struct SfrName {
  uint8_t address;
  std::string_view name;
  bool chip_8052;  // only on the 8052 (timer 2)
};

// One name per address, in address order; a register with a second name
// in the assembler (ACC and A, IE and IEC, IP and IPC) has its first here.
inline constexpr SfrName kSfrNames[] = {
    {0x80, "P0", false},     {0x81, "SP", false},     {0x82, "DPL", false},   {0x83, "DPH", false},
    {0x87, "PCON", false},   {0x88, "TCON", false},   {0x89, "TMOD", false},  {0x8A, "TL0", false},
    {0x8B, "TL1", false},    {0x8C, "TH0", false},    {0x8D, "TH1", false},   {0x90, "P1", false},
    {0x98, "SCON", false},   {0x99, "SBUF", false},   {0xA0, "P2", false},    {0xA8, "IE", false},
    {0xB0, "P3", false},     {0xB8, "IP", false},     {0xC8, "T2CON", true},  {0xCA, "RCAP2L", true},
    {0xCB, "RCAP2H", true},  {0xCC, "TL2", true},     {0xCD, "TH2", true},    {0xD0, "PSW", false},
    {0xE0, "ACC", false},    {0xF0, "B", false},
};

// The named bits, in address order.
inline constexpr SfrName kBitNames[] = {
    {0x88, "IT0", false},  {0x89, "IE0", false},  {0x8A, "IT1", false},  {0x8B, "IE1", false},
    {0x8C, "TR0", false},  {0x8D, "TF0", false},  {0x8E, "TR1", false},  {0x8F, "TF1", false},
    {0x98, "RI", false},   {0x99, "TI", false},   {0x9A, "RB8", false},  {0x9B, "TB8", false},
    {0x9C, "REN", false},  {0x9D, "SM2", false},  {0x9E, "SM1", false},  {0x9F, "SM0", false},
    {0xA8, "EX0", false},  {0xA9, "ET0", false},  {0xAA, "EX1", false},  {0xAB, "ET1", false},
    {0xAC, "ES", false},   {0xAD, "ET2", true},   {0xAF, "EA", false},   {0xB8, "PX0", false},
    {0xB9, "PT0", false},  {0xBA, "PX1", false},  {0xBB, "PT1", false},  {0xBC, "PS", false},
    {0xBD, "PT2", true},   {0xC8, "CP_RL2", true}, {0xC9, "C_T2", true},  {0xCA, "TR2", true},
    {0xCB, "EXEN2", true}, {0xCC, "TCLK", true},  {0xCD, "RCLK", true},  {0xCE, "EXF2", true},
    {0xCF, "TF2", true},   {0xD0, "P", false},    {0xD2, "OV", false},   {0xD3, "RS0", false},
    {0xD4, "RS1", false},  {0xD5, "F0", false},   {0xD6, "AC", false},   {0xD7, "CY", false},
};

// The name of a special function register, or empty.
constexpr std::string_view sfr_name(uint8_t address, bool chip_8052) {
  for (const SfrName& s : kSfrNames)
    if (s.address == address && (chip_8052 || !s.chip_8052)) return s.name;
  return {};
}

// The name of a bit, or empty.
constexpr std::string_view bit_name(uint8_t address, bool chip_8052) {
  for (const SfrName& s : kBitNames)
    if (s.address == address && (chip_8052 || !s.chip_8052)) return s.name;
  return {};
}

}  // namespace kasm51::isa
