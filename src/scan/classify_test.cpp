#include "scan/classify.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace kasm51 {
namespace {

struct ClassCase {
  const char* token;
  char expected;
};

class Classify : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Classify, GivesTheClassOfTheToken) {
  testing::TestState t;
  t.s.token_buf = GetParam().token;
  classify_token(t.s);
  EXPECT_EQ(t.s.class_char, GetParam().expected) << GetParam().token;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Classify,
    ::testing::Values(
        // Mnemonic prefixes and directives, first and last of the table.
        ClassCase{"mov", 'a'}, ClassCase{"lca", 'B'}, ClassCase{"rl", 'C'}, ClassCase{"da", 'L'},
        ClassCase{"org", '.'}, ClassCase{"end", ','}, ClassCase{"ds", 'K'},
        // Only cut forms are keywords.
        ClassCase{"movc", ' '}, ClassCase{"cal", ' '}, ClassCase{"ca", ' '},
        // Operand keywords get their own classes, not the general '@' one.
        ClassCase{"@a+dptr", '0'}, ClassCase{"@a+pc", '1'}, ClassCase{"@dptr", '2'},
        ClassCase{"dptr", '3'}, ClassCase{"a", '4'}, ClassCase{"c", '5'},
        // Registers: exactly r0..r7.
        ClassCase{"r0", '6'}, ClassCase{"r7", '6'}, ClassCase{"r8", ' '}, ClassCase{"r", ' '},
        ClassCase{"r0x", ' '}, ClassCase{"r10", ' '},
        ClassCase{"@r0", '7'}, ClassCase{"@r7", '7'}, ClassCase{"@x", '7'},
        ClassCase{"#", '8'}, ClassCase{"#10h", '8'}, ClassCase{"#count", '8'},
        ClassCase{"10h", ' '}, ClassCase{"acc", ' '}, ClassCase{"ab", ' '}, ClassCase{"", ' '},
        // An operand spelled like a mnemonic gets the mnemonic's class.
        ClassCase{"add", 'f'}, ClassCase{"MOV", ' '}));

}  // namespace
}  // namespace kasm51
