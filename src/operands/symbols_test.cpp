#include "operands/symbols.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace kasm51 {
namespace {

using testing::TestState;

TEST(Symbols, BuiltInNamesResolveWithoutUserNodes) {
  TestState t;
  EXPECT_EQ(lookup_symbol(t.s, "acc", false), 0xE0);
  EXPECT_EQ(lookup_symbol(t.s, "a", false), 0xE0);
  EXPECT_EQ(lookup_symbol(t.s, "tf1", false), 0x8F);
  EXPECT_EQ(lookup_symbol(t.s, "ipc", false), 0xB8);
  EXPECT_TRUE(t.s.symbol_list.empty());
}

TEST(Symbols, ForwardReferencesHoldPlaceholdersUntilDefined) {
  TestState t;
  t.s.cursor.location_counter = 0x10;
  EXPECT_EQ(lookup_symbol(t.s, "loop", false), 2);
  t.s.cursor.location_counter = 0x20;
  EXPECT_EQ(lookup_symbol(t.s, "loop", false), 0xFFFE);
  EXPECT_EQ(t.s.symbol_list[0].value, 0x20);  // the placeholder moves
  lookup_symbol(t.s, "other", true);
  t.s.cursor.location_counter = 0x30;
  lookup_symbol(t.s, "loop", true);
  EXPECT_EQ(lookup_symbol(t.s, "loop", false), 0x30);
  // The node keeps its place from the first reference.
  ASSERT_EQ(t.s.symbol_list.size(), 2u);
  EXPECT_EQ(t.s.symbol_list[0].name, "loop");
  EXPECT_EQ(t.take_console(), "");
}

TEST(Symbols, RepeatedDefinitionIsAnErrorInPassOneOnlyAndTheFirstWins) {
  TestState t;
  t.s.cursor.location_counter = 5;
  lookup_symbol(t.s, "x", true);
  t.s.cursor.location_counter = 9;
  lookup_symbol(t.s, "x", true);
  EXPECT_EQ(t.take_console(), "   0:  identification defind repeated\n");
  EXPECT_EQ(lookup_symbol(t.s, "x", false), 5);
  t.s.pass = 1;
  lookup_symbol(t.s, "x", true);
  EXPECT_EQ(t.take_console(), "");
}

TEST(Symbols, DefiningABuiltInNameIsAnErrorInEitherPassAndStaysHidden) {
  for (uint16_t pass : {0, 1}) {
    TestState t;
    t.s.pass = pass;
    t.s.cursor.location_counter = 0x1234;
    lookup_symbol(t.s, "acc", true);
    EXPECT_EQ(t.take_console(), "   0:  identification defind repeated\n");
    ASSERT_EQ(t.s.symbol_list.size(), 1u);
    EXPECT_EQ(lookup_symbol(t.s, "acc", false), 0xE0);
  }
}

TEST(Symbols, NamesAreComparedWhole) {
  TestState t;
  lookup_symbol(t.s, "verylong", true);
  EXPECT_EQ(find_symbol(t.s, "verylongname"), nullptr);
  EXPECT_NE(find_symbol(t.s, "verylong"), nullptr);
  EXPECT_EQ(find_predefined("accx"), nullptr);
  EXPECT_EQ(find_predefined(""), nullptr);
}

}  // namespace
}  // namespace kasm51
