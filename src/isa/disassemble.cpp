// disassemble: the opcode's form, its operand words filled in one by one.
#include "isa/disassemble.h"

#include <cstdio>
#include <string_view>

#include "isa/instructions.h"
#include "isa/sfr_names.h"

namespace kasm51::isa {

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string direct_name(uint8_t address, bool chip_8052) {
  const std::string_view name = sfr_name(address, chip_8052);
  return name.empty() ? hex_number(address, 2) : std::string(name);
}

std::string bit_text(uint8_t bit, bool chip_8052) {
  const std::string_view name = bit_name(bit, chip_8052);
  if (!name.empty()) return std::string(name);
  if (bit >= 0x80) {
    const std::string_view reg = sfr_name(bit & 0xF8, chip_8052);
    if (!reg.empty()) {
      std::string out(reg);
      out += '.';
      out += static_cast<char>('0' + (bit & 7));
      return out;
    }
  }
  return hex_number(bit, 2);
}

}  // namespace

std::string hex_number(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*Xh", digits, value);
  std::string out;
  if (buf[0] >= 'A' && buf[0] <= 'F') out += '0';
  out += buf;
  return out;
}

Disassembly disassemble(uint16_t address, std::span<const uint8_t> bytes, bool chip_8052) {
  auto byte = [&](std::size_t i) -> uint8_t { return i < bytes.size() ? bytes[i] : 0; };
  const uint8_t op = byte(0);
  const OperandForm* form = form_of_opcode(op);
  Disassembly out;
  if (!form) {
    out.text.append("DB ");
    out.text.append(hex_number(op, 2));
    return out;
  }
  out.length = form->bytes;
  const uint16_t next = static_cast<uint16_t>(address + form->bytes);
  std::string_view words[3];
  const int count = split_operands(form->operands, words);
  // The operand bytes in the order the words use them; MOV direct,direct
  // holds the source first.
  std::size_t at = 1;
  uint8_t taken[3] = {byte(1), byte(2), 0};
  if (op == 0x85) std::swap(taken[0], taken[1]);
  auto next_byte = [&]() -> uint8_t { return at <= 2 ? taken[at++ - 1] : 0; };
  std::string text = upper(form->mnemonic);
  for (int i = 0; i < count; ++i) {
    const std::string_view w = words[i];
    text.push_back(i == 0 ? ' ' : ',');
    if (w == "Rn" || w == "@Ri") {
      text.append(w.substr(0, w.size() - 1));
      text.push_back(static_cast<char>('0' + (op & (w == "Rn" ? 7 : 1))));
    } else if (w == "direct") {
      text.append(direct_name(next_byte(), chip_8052));
    } else if (w == "#data") {
      text.push_back('#');
      text.append(hex_number(next_byte(), 2));
    } else if (w == "#data16" || w == "addr16") {
      const uint8_t high = next_byte();
      if (w == "#data16") text.push_back('#');
      text.append(hex_number(static_cast<unsigned>(high << 8 | next_byte()), 4));
    } else if (w == "bit" || w == "/bit") {
      if (w == "/bit") text.push_back('/');
      text.append(bit_text(next_byte(), chip_8052));
    } else if (w == "rel") {
      text.append(hex_number(static_cast<uint16_t>(next + static_cast<int8_t>(next_byte())), 4));
    } else if (w == "addr11") {
      text.append(hex_number(static_cast<unsigned>((next & 0xF800) | ((op & 0xE0) << 3) | next_byte()), 4));
    } else {
      text.append(w);  // A, C, AB, DPTR, @DPTR, @A+DPTR, @A+PC
    }
  }
  out.text = std::move(text);
  return out;
}

}  // namespace kasm51::isa
