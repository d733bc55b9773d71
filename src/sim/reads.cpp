// The reads of an instruction: its operand forms from the instruction
// table, each mnemonic's roles from the table below, the addresses from
// the instruction's bytes and the registers as they were before it.
#include "sim/reads.h"

#include <array>
#include <string_view>

#include "isa/instructions.h"

namespace kasm51::sim {

namespace {

// What a mnemonic reads besides its operands.
enum Implicit : uint8_t {
  kNothing = 0,
  kCarry = 1,       // C (PSW.7)
  kCarryAux = 2,    // C and AC (PSW.7, PSW.6)
  kAcc = 4,         // A (JZ, JNZ)
  kBitRmw = 8,      // a bit as the first operand is read and written back (CLR, SETB, MOV bit,C)
  kPop1 = 16,       // the byte at SP
  kPop2 = 32,       // the bytes at SP and SP-1
  kMovesSp = 64,    // SP itself
  kExternal = 128,  // @Ri points into external RAM (MOVX)
};

struct Roles {
  std::string_view mnemonic;
  uint8_t operands;  // bit i: operand i is read
  uint8_t implicit;
};

constexpr Roles kRoles[] = {
    {"acall", 0, kMovesSp},  {"add", 3, 0},         {"addc", 3, kCarry},   {"ajmp", 0, 0},
    {"anl", 3, 0},           {"cjne", 3, 0},        {"clr", 0, kBitRmw},   {"cpl", 1, 0},
    {"da", 1, kCarryAux},    {"dec", 1, 0},         {"div", 1, 0},         {"djnz", 1, 0},
    {"inc", 1, 0},           {"jb", 1, 0},          {"jbc", 1, 0},         {"jc", 0, kCarry},
    {"jmp", 1, 0},           {"jnb", 1, 0},         {"jnc", 0, kCarry},    {"jnz", 0, kAcc},
    {"jz", 0, kAcc},         {"lcall", 0, kMovesSp}, {"ljmp", 0, 0},       {"mov", 2, kBitRmw},
    {"movc", 2, 0},          {"movx", 2, kExternal},        {"mul", 1, 0},         {"nop", 0, 0},
    {"orl", 3, 0},           {"pop", 0, kPop1 | kMovesSp},                 {"push", 1, kMovesSp},
    {"ret", 0, kPop2 | kMovesSp},                   {"reti", 0, kPop2 | kMovesSp},
    {"rl", 1, 0},            {"rlc", 1, kCarry},    {"rr", 1, 0},          {"rrc", 1, kCarry},
    {"setb", 0, kBitRmw},    {"sjmp", 0, 0},        {"subb", 3, kCarry},   {"swap", 1, 0},
    {"xch", 3, 0},           {"xchd", 3, 0},        {"xrl", 3, 0},
};

// An operand as the instruction table writes it.
enum class Kind : uint8_t {
  kNone, kA, kC, kAB, kRn, kDirect, kAtRi, kBit, kDptr, kAtDptr, kAtADptr, kAtAPc,
  kByte,  // #data, rel, addr11: a byte of the instruction, no access
  kWord,  // #data16, addr16: two
};

struct KindName {
  std::string_view text;
  Kind kind;
};
constexpr KindName kKinds[] = {
    {"A", Kind::kA},          {"C", Kind::kC},           {"AB", Kind::kAB},          {"Rn", Kind::kRn},
    {"direct", Kind::kDirect}, {"@Ri", Kind::kAtRi},     {"bit", Kind::kBit},        {"/bit", Kind::kBit},
    {"DPTR", Kind::kDptr},    {"@DPTR", Kind::kAtDptr},  {"@A+DPTR", Kind::kAtADptr}, {"@A+PC", Kind::kAtAPc},
    {"#data", Kind::kByte},   {"rel", Kind::kByte},      {"addr11", Kind::kByte},    {"#data16", Kind::kWord},
    {"addr16", Kind::kWord},
};

constexpr Kind kind_of(std::string_view text) {
  for (const KindName& k : kKinds)
    if (k.text == text) return k.kind;
  return Kind::kNone;
}

constexpr const Roles* roles_of(std::string_view mnemonic) {
  for (const Roles& r : kRoles)
    if (r.mnemonic == mnemonic) return &r;
  return nullptr;
}

// One opcode's operands and roles, and the register (Rn, @Ri) its low bits name.
struct Decoded {
  std::array<Kind, 3> kinds{};
  uint8_t count = 0;
  uint8_t operands = 0;
  uint8_t implicit = 0;
  uint8_t reg = 0;
  bool defined = false;
};

const std::array<Decoded, 256>& decoded() {
  static const std::array<Decoded, 256> table = [] {
    std::array<Decoded, 256> t{};
    for (int op = 0; op < 256; ++op) {
      const isa::OperandForm* form = isa::form_of_opcode(static_cast<uint8_t>(op));
      const Roles* roles = form ? roles_of(form->mnemonic) : nullptr;
      if (!roles) continue;
      Decoded& d = t[static_cast<std::size_t>(op)];
      std::string_view parts[3];
      const int n = isa::split_operands(form->operands, parts);
      d.count = static_cast<uint8_t>(n < 3 ? n : 3);
      for (uint8_t i = 0; i < d.count; ++i) d.kinds[i] = kind_of(parts[i]);
      d.operands = roles->operands;
      d.implicit = roles->implicit;
      d.reg = static_cast<uint8_t>(op - form->opcode);
      d.defined = true;
    }
    return t;
  }();
  return table;
}

// The machine before its last instruction: a byte's value as it was.
struct Before {
  const Machine& m;
  std::span<const Change> changes;
  uint8_t get(Space space, uint16_t address) const {
    for (const Change& c : changes)
      if (c.space == space && c.address == address) return c.before;
    switch (space) {
      case Space::kIram: return m.iram[address & 0xFF];
      case Space::kSfr: return m.sfr[(address - 0x80u) & 0x7F];
      case Space::kXram: return m.xram[address];
    }
    return 0;
  }
  uint8_t sfr(uint8_t address) const { return get(Space::kSfr, address); }
  uint16_t reg_address(unsigned n) const { return static_cast<uint16_t>((sfr(sfr::kPsw) & 0x18u) | n); }
};

constexpr uint8_t kAll = 0xFF;

void direct(std::vector<Read>& reads, uint8_t address, uint8_t bits) {
  reads.push_back({address < 0x80 ? Space::kIram : Space::kSfr, address, bits});
}

}  // namespace

void last_reads(const Machine& m, std::span<const Change> changes, std::vector<Read>& reads) {
  reads.clear();
  if (m.last.length == 0) return;  // an idle spell
  const Decoded& d = decoded()[m.last.bytes[0]];
  if (!d.defined) return;
  const Before before{m, changes};
  // The operands' bytes in the instruction, in the order written (MOV
  // direct,direct holds its source first).
  std::array<uint8_t, 3> byte_of{};
  uint8_t next = 1;
  for (std::size_t i = 0; i < byte_of.size() && i < d.count; ++i) {
    const Kind k = d.kinds[i];
    byte_of[i] = next;
    if (k == Kind::kDirect || k == Kind::kBit || k == Kind::kByte) next = static_cast<uint8_t>(next + 1);
    if (k == Kind::kWord) next = static_cast<uint8_t>(next + 2);
  }
  if (m.last.bytes[0] == 0x85) std::swap(byte_of[0], byte_of[1]);
  auto operand_byte = [&](uint8_t i) { return m.last.bytes[byte_of[i] % 3]; };
  for (uint8_t i = 0; i < d.count; ++i) {
    const bool read = (d.operands >> i & 1) || (i == 0 && (d.implicit & kBitRmw) && d.kinds[0] == Kind::kBit);
    switch (d.kinds[i]) {
      case Kind::kA:
        if (read) direct(reads, sfr::kAcc, kAll);
        break;
      case Kind::kC:
        if (read) direct(reads, sfr::kPsw, 0x80);
        break;
      case Kind::kAB:
        if (read) direct(reads, sfr::kAcc, kAll), direct(reads, sfr::kB, kAll);
        break;
      case Kind::kRn:
        if (read) reads.push_back({Space::kIram, before.reg_address(d.reg & 7u), kAll});
        break;
      case Kind::kDirect:
        if (read) direct(reads, operand_byte(i), kAll);
        break;
      case Kind::kBit:
        if (read) {
          const uint8_t bit = operand_byte(i);
          direct(reads, bit < 0x80 ? static_cast<uint8_t>(0x20 + (bit >> 3)) : static_cast<uint8_t>(bit & 0xF8),
                 static_cast<uint8_t>(1u << (bit & 7)));
        }
        break;
      case Kind::kAtRi: {
        // The pointer is read whichever way the byte it points at goes.
        const uint16_t pointer = before.reg_address(d.reg & 1u);
        reads.push_back({Space::kIram, pointer, kAll});
        if (read) {
          const uint8_t at = before.get(Space::kIram, pointer);
          if (d.implicit & kExternal)
            reads.push_back({Space::kXram, static_cast<uint16_t>(before.sfr(sfr::kP2) << 8 | at), kAll});
          else
            reads.push_back({Space::kIram, at, kAll});
        }
        break;
      }
      case Kind::kDptr:
      case Kind::kAtDptr:
      case Kind::kAtADptr: {
        const bool pointer = d.kinds[i] != Kind::kDptr;
        if (read || pointer) direct(reads, sfr::kDpl, kAll), direct(reads, sfr::kDph, kAll);
        if (d.kinds[i] == Kind::kAtADptr) direct(reads, sfr::kAcc, kAll);
        if (d.kinds[i] == Kind::kAtDptr && read)
          reads.push_back({Space::kXram, static_cast<uint16_t>(before.sfr(sfr::kDph) << 8 | before.sfr(sfr::kDpl)), kAll});
        break;
      }
      case Kind::kAtAPc: direct(reads, sfr::kAcc, kAll); break;
      case Kind::kNone:
      case Kind::kByte:
      case Kind::kWord: break;
    }
  }
  if (d.implicit & kCarry) direct(reads, sfr::kPsw, 0x80);
  if (d.implicit & kCarryAux) direct(reads, sfr::kPsw, 0xC0);
  if (d.implicit & kAcc) direct(reads, sfr::kAcc, kAll);
  if (d.implicit & kMovesSp) direct(reads, sfr::kSp, kAll);
  if (d.implicit & (kPop1 | kPop2)) {
    const uint8_t sp = before.sfr(sfr::kSp);
    reads.push_back({Space::kIram, sp, kAll});
    if (d.implicit & kPop2) reads.push_back({Space::kIram, static_cast<uint8_t>(sp - 1), kAll});
  }
}

}  // namespace kasm51::sim
