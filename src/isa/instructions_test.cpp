#include "isa/instructions.h"

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace kasm51::isa {
namespace {

// A statement of the form for the assembler: Rn as r3, @Ri as @r1, each
// address, bit and value a number that fits.
std::string sample(const OperandForm& f, int* extra) {
  std::string line = std::string(f.mnemonic);
  std::string_view ops[3];
  int n = split_operands(f.operands, ops);
  *extra = 0;
  for (int i = 0; i < n; ++i) {
    std::string_view op = ops[i];
    std::string text;
    if (op == "Rn") {
      text = "r3";
      *extra = 3;
    } else if (op == "@Ri") {
      text = "@r1";
      *extra = 1;
    } else if (op == "#data") {
      text = "#12h";
    } else if (op == "#data16") {
      text = "#1234h";
    } else if (op == "direct" || op == "bit") {
      text = i == 0 ? "30h" : "31h";
    } else if (op == "/bit") {
      text = "/31h";
    } else if (op == "rel") {
      text = "5";
    } else if (op == "addr11") {
      text = "0023h";
    } else if (op == "addr16") {
      text = "1234h";
    } else {
      for (char c : op) text.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    line += (i == 0 ? " " : ",") + text;
  }
  return line;
}

uint8_t first_byte(const testing::LineResult& r) {
  if (r.length_code == 1) return static_cast<uint8_t>(r.code_word & 0xFF);
  if (r.length_code == 2) return static_cast<uint8_t>(r.code_word >> 8);
  if (r.length_code == 3) return 0x02;
  return static_cast<uint8_t>(r.length_code);
}

int bytes_of(const testing::LineResult& r) { return r.length_code > 2 ? 3 : r.length_code; }

// The table agrees with the assembler on every form: the opcode of a
// statement written in it, and its length.
TEST(Instructions, EveryFormAssemblesToItsOpcodeAndLength) {
  int forms = 0;
  for (const Instruction& ins : instructions()) {
    for (const OperandForm& f : operand_forms(ins.mnemonic)) {
      ++forms;
      int extra = 0;
      const std::string line = sample(f, &extra);
      testing::LineResult r = testing::assemble_one(line);
      ASSERT_TRUE(r.errors.empty()) << line << ": " << r.errors[0];
      EXPECT_EQ(first_byte(r), f.opcode + extra) << line;
      EXPECT_EQ(bytes_of(r), f.bytes) << line;
      EXPECT_EQ(form_of_opcode(first_byte(r)), &f) << line;
    }
  }
  EXPECT_EQ(forms, 111);
  EXPECT_EQ(form_of_opcode(0xA5), nullptr);
}

TEST(Instructions, LookupByMnemonic) {
  ASSERT_NE(find_instruction("djnz"), nullptr);
  EXPECT_FALSE(find_instruction("djnz")->directive);
  ASSERT_NE(find_instruction("equ"), nullptr);
  EXPECT_TRUE(find_instruction("equ")->directive);
  EXPECT_EQ(find_instruction("call"), nullptr);
  EXPECT_EQ(operand_forms("cjne").size(), 4u);
  EXPECT_TRUE(operand_forms("org").empty());
  EXPECT_EQ(form_of_opcode(0xD5)->cycles, 2);
  EXPECT_EQ(form_of_opcode(0x84)->cycles, 4);  // DIV AB
  EXPECT_EQ(form_of_opcode(0x71)->mnemonic, "acall");  // page 3
}

}  // namespace
}  // namespace kasm51::isa
