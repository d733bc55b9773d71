// ORG, DS, END, DB and DW on one statement: the counter, the start
// address, the flags, the statement result and the errors.
#include "statements/directives.h"

#include <gtest/gtest.h>

#include "harness.h"
#include "scan/normalize.h"
#include "statements/dispatch.h"

namespace kasm51 {
namespace {

using testing::TestState;

struct Before {
  uint16_t counter = 0;
  uint16_t object_address = 0;
  uint16_t pass = 0;
};

struct After {
  uint16_t counter;
  uint16_t object_address;
  int16_t length;
  uint16_t code;
  std::string console;
};

After assemble(TestState& t, const char* source, Before b) {
  t.s.cursor.location_counter = b.counter;
  t.s.cursor.object_address = b.object_address;
  t.s.pass = b.pass;
  t.s.cursor.line_number = 7;
  t.s.line_buf = source;
  normalize_line(t.s);
  assemble_line(t.s);
  return {t.s.cursor.location_counter, t.s.cursor.object_address, t.s.length_code, t.s.code_word,
          t.take_console()};
}

struct Case {
  const char* source;
  Before before;
  uint16_t counter, object_address;
  int16_t length;
  const char* console;
};

TEST(Directives, OrgAndDsMoveTheCounter) {
  const Case cases[] = {
      {"org 100h\n", {}, 0x100, 0x100, -1, ""},
      {"org\n", {}, 0, 0, -1, ""},  // no operand is org 0
      {"org 200h\n", {0, 0x100}, 0x200, 0x100, -1, ""},  // the start stays
      {"org 100h\n", {5, 0}, 0x100, 0, -1, ""},          // code came first
      {"org 10h\n", {0x10, 0}, 0x10, 0, -1, ""},         // to the counter itself
      {"org 100h,200h\n", {0x50}, 0, 0, -1, "   7:  bad operation\n"},
      {"orgx 10h\n", {0x50}, 0, 0, -1, "   7:  bad operation\n"},
      {"org start\n", {}, 0, 0, -1, "   7:  bad operand\n"},  // never a name
      {"ds 10\n", {5}, 15, 0, -1, ""},
      {"ds 0ah\n", {5}, 15, 0, -1, ""},
      {"ds\n", {5}, 5, 0, -1, ""},
      {"ds 20h\n", {0xFFF0}, 0x0010, 0, -1, ""},  // wraps
      {"ds 1,2\n", {5}, 5, 0, -1, "   7:  invalid data\n"},
      {"ds two\n", {5}, 5, 0, -1, "   7:  bad operand\n"},
      {"here: ds 4 ; table\n", {8}, 12, 0, -1, ""},
  };
  for (const Case& c : cases) {
    TestState t;
    After a = assemble(t, c.source, c.before);
    EXPECT_EQ(a.counter, c.counter) << c.source;
    EXPECT_EQ(a.object_address, c.object_address) << c.source;
    EXPECT_EQ(a.length, c.length) << c.source;
    EXPECT_EQ(a.console, c.console) << c.source;
  }
}

TEST(Directives, OrgFirstWithZeroThenNonZeroSetsTheStart) {
  TestState t;
  assemble(t, "org 0\n", {});
  After a = assemble(t, "org 100h\n", {0, t.s.cursor.object_address});
  EXPECT_EQ(a.object_address, 0x100);
}

TEST(Directives, BackwardOrgIsBadOrgAndEndsTheRun) {
  TestState t;
  After a = assemble(t, "org 0fh\n", {0x10});
  EXPECT_EQ(a.console, "   7: BAD ORG\n\n");
  EXPECT_EQ(t.s.pass, 3);
  EXPECT_FALSE(t.s.keep_reading);
  EXPECT_FALSE(t.s.end_pending);
  EXPECT_TRUE(t.s.no_error);  // not an error: not counted
  EXPECT_EQ(t.s.error_count, 0);
  EXPECT_EQ(a.length, -1);
}

TEST(Directives, EndClearsTheFlagAndIgnoresItsOperands) {
  TestState t;
  After a = assemble(t, "end start\n", {0x20});
  EXPECT_EQ(a.console, "");
  EXPECT_FALSE(t.s.end_pending);
  EXPECT_EQ(a.length, -1);
  EXPECT_EQ(a.counter, 0x20);

  TestState u;
  EXPECT_EQ(assemble(u, "endx\n", {}).console, "   7:  bad operation\n");
  EXPECT_TRUE(u.s.end_pending);
}

struct DataCase {
  const char* source;
  uint16_t code;
  int16_t length;
  uint16_t advance;  // by the directive, for the items but the last
  const char* console;
};

TEST(Directives, DataListsLeaveTheirLastItem) {
  const DataCase cases[] = {
      {"db 'a'\n", 0x61, -2, 0, ""},
      {"db 'A'\n", 0x61, -2, 0, ""},       // lowered before
      {"db 'a'xyz\n", 0x61, -2, 0, ""},    // text after the quote ignored
      {"db '\xE9'\n", 0xE9, -2, 0, ""},    // a code of 80h or above
      {"db 0ffh\n", 0xFF, -2, 0, ""},
      {"db 1,2,3\n", 3, -2, 2, ""},
      {"db 1,,2\n", 2, -2, 1, ""},
      {"db 1 \t 2\n", 2, -2, 1, ""},
      {"dw 1234h,5\n", 5, -3, 2, ""},
      {"dw 0ffffh\n", 0xFFFF, -3, 0, ""},
      {"dw tab+2\n", 0x0042, -3, 0, ""},
      {"db tab\n", 0x40, -2, 0, ""},
      {"dw 'a'\n", 0, -3, 0, "   7:  bad operand\n"},
      {"db 'ab'\n", 0, -2, 0, "   7:  invalid identification\n"},
      {"db 300\n", 0, -2, 0, "   7:  jump out of page\n"},
      {"db\n", 0, 0, 0, "   7:  bad operation\n"},
      {"dw\n", 0, 0, 0, "   7:  bad operation\n"},
      {"dbx 1\n", 0, 0, 0, "   7:  bad operation\n"},
      {"dwx 1\n", 0, -1, 0, "   7:  bad operation\n"},
      // After an error the items are no longer counted by the directive.
      {"db 300,1,2\n", 2, -2, 0, "   7:  jump out of page\n"},
  };
  for (const DataCase& c : cases) {
    TestState t;
    t.s.symbol_list.push_back(Symbol{"tab", 0x40, 1});
    t.s.symbol_index["tab"] = 0;
    After a = assemble(t, c.source, {0x10});
    EXPECT_EQ(a.code, c.code) << c.source;
    EXPECT_EQ(a.length, c.length) << c.source;
    EXPECT_EQ(a.counter, 0x10 + c.advance) << c.source;
    EXPECT_EQ(a.console, c.console) << c.source;
  }
}

TEST(Directives, DataItemsButTheLastAreQueuedInPassTwoOnly) {
  TestState t;
  t.s.raw_line = "tab: db 1,2,3\n";
  assemble(t, "tab: db 1,2,3\n", {0x10, 0, 0});
  EXPECT_EQ(t.s.cursor.queued, 0);

  TestState u;
  u.s.raw_line = "dw 1234h,5,6\n";
  assemble(u, "dw 1234h,5,6\n", {0x10, 0, 1});
  ASSERT_EQ(u.s.cursor.queued, 2);
  const LineRecord& first = u.s.record_buffer[0];
  const LineRecord& second = u.s.record_buffer[1];
  EXPECT_EQ(first.code, 0x1234);
  EXPECT_EQ(first.length, -3);
  EXPECT_EQ(first.address, 0x10);
  EXPECT_EQ(first.text, "dw 1234h,5,6\n");
  EXPECT_EQ(second.code, 5);
  EXPECT_EQ(second.address, 0x12);
  EXPECT_EQ(u.s.cursor.location_counter, 0x14);
  EXPECT_EQ(u.s.code_word, 6);  // the last item is left to the run
}

}  // namespace
}  // namespace kasm51
