// The bytes of data an instruction reads, for a debugger's data
// breakpoints on reads: worked out from the instruction's operand forms
// (isa/) and the machine's registers before it, only when asked, so that a
// run nobody watches pays nothing for them.
//
// What counts as a read: each operand the instruction takes a value from
// (ADD A,30h reads A and 30h; MOV 30h,A reads only A); the register an
// indirect operand points through and the byte it points at (MOV A,@R0
// reads R0 and internal RAM at R0; MOVX A,@DPTR reads DPL, DPH and
// external RAM at DPTR); the carry of the instructions that use it
// (ADDC, SUBB, RLC, RRC, JC, JNC, the bit instructions on C) and the
// carry and auxiliary carry of DA; both operands of a read-modify-write
// instruction (INC, DEC, DJNZ, ANL/ORL/XRL into a byte or C, CPL, CLR,
// SETB and MOV of a bit, JBC, XCH, XCHD); the stack's bytes that POP, RET
// and RETI take and SP itself in every instruction that moves it. A bit
// operand reads its byte's one bit. MOVC's byte is code, not data: it
// reads A and DPTR only. An interrupt's entry only writes.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/machine.h"

namespace kasm51::sim {

struct Read {
  Space space;
  uint16_t address;  // iram 00h-FFh, sfr 80h-FFh, xram 0000h-FFFFh
  uint8_t bits;      // the bits read: FFh the whole byte, one bit for a bit operand
  auto operator<=>(const Read&) const = default;
};

// The reads of the machine's last instruction (m.last; none after an
// idle spell), its registers before it being the machine's now with
// `changes`, the instruction's own changes (m.last.changes), taken back.
void last_reads(const Machine& m, std::span<const Change> changes, std::vector<Read>& reads);

}  // namespace kasm51::sim
