// The hex formatters, the record queue and the object image: gaps of every
// size, wrapping storage, batches and the one-byte field.
#include "output/object_file.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace kasm51 {
namespace {

using testing::image_of;
using testing::run_in_memory;
using testing::TestState;

TEST(HexFormat, PutHexDropsLeadingZeros) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "0"}, {5, "5"}, {0x1A0, "1A0"}, {0xF000, "F000"}, {0xFFFF, "FFFF"}, {0x0A0B, "A0B"}};
  for (auto [value, digits] : cases) {
    TestState t;
    put_hex(t.s, value);
    EXPECT_EQ(t.s.work_buf, digits) << value;
  }
}

TEST(HexFormat, PaddedFieldsFollowTheLengthCode) {
  struct Case {
    uint16_t value;
    int16_t length;
    const char* digits;
  } const cases[] = {
      {0x05, 1, "05"},        {0xFF, 1, "FF"},         {0, 2, "0000"},
      {0x7401, 2, "7401"},    {0x1F, 0, "001F"},       {0xABC, -3, "0ABC"},
      {0x8000, 2, "8000"},    {0x1234, 3, "021234"},   {0x3005, 0x75, "753005"},
      {0x0005, 0xB4, "B40005"}, {0x0100, 0x10, "100100"},
      {0x123, 1, "123"},      {0xF00D, 1, "F00D"},     {0xFFFF, -2, "FFFF"},
      {0x0000, 0, "0000"},
  };
  for (const Case& c : cases) {
    TestState t;
    t.s.work_buf.assign(1, 'x');  // appends at work_pos
    put_hex_padded(t.s, c.value, c.length);
    EXPECT_EQ(t.s.work_buf, std::string("x") + c.digits) << c.value << " " << c.length;
  }
}

std::string zeros(std::size_t bytes) { return std::string(2 * bytes, '0'); }

TEST(ObjectImage, ForwardGapsAreWrittenInFull) {
  // 40000 and 32768 addresses: every skipped address is one zero byte.
  EXPECT_EQ(run_in_memory("db 1\norg 40001\ndb 2\nend\n").file("prog.obj"),
            std::string("00009C42" "01") + zeros(40000) + "02");
  EXPECT_EQ(run_in_memory("org 10h\ndb 1\nds 8000h\ndb 2\n").file("prog.obj"),
            std::string("00108012" "01") + zeros(0x8000) + "02");
  EXPECT_EQ(image_of("db 1\nds 7fffh\ndb 2\n"), std::string("01") + zeros(0x7FFF) + "02");
}

TEST(ObjectImage, StorageThatWrapsPastTheTopKeepsEveryByteAtItsAddress) {
  // ds 20h at FFF1h ends at 0011h: 32 zero bytes.
  EXPECT_EQ(run_in_memory("org 0fff0h\ndb 1\nds 20h\ndb 2\n").file("prog.obj"),
            std::string("FFF00012" "01") + zeros(32) + "02");
  // A position record at address 0 writes nothing.
  EXPECT_EQ(run_in_memory("org 0fff0h\ndb 1\nds 0fh\ndb 2\n").file("prog.obj"),
            "FFF00001" "0102");
}

TEST(ObjectImage, PositionRecordsAtTheObjectPositionWriteNothing) {
  EXPECT_EQ(image_of("x equ 5\nn data 30h\ndb 1\nds 0\ny data 40h\nend\ndb 2\n"), "0102");
}

TEST(ObjectImage, NothingIsWrittenWithoutAnObjectFileButTheListingIsTheSame) {
  const char* source = "org 10h\ndb 1,2\nds 2\ndw 3\n";
  auto with = run_in_memory(source);
  auto without = run_in_memory(source, {"prog.asm", "prog.lst"});
  EXPECT_EQ(without.status, 0);
  EXPECT_EQ(without.file("prog.obj"), "<absent>");
  EXPECT_EQ(without.file("prog.lst"), with.file("prog.lst"));
  EXPECT_EQ(with.file("prog.obj"), "00100016" "0102" "0000" "0003");
}

TEST(ObjectImage, AOneByteRecordIsItsLowByteWhateverItsHighByte) {
  TestState t;
  t.s.object_named = true;
  t.s.object_file = t.s.io.files->create("o", nullptr);
  t.s.listing_file = t.s.io.files->create("l", nullptr);
  t.s.code_word = 0x1234;
  t.s.length_code = 1;
  t.s.raw_line = "nop\n";
  ASSERT_EQ(queue_record(t.s), 0);
  flush_records(t.s);
  EXPECT_EQ(t.files.contents["o"], "34");
  EXPECT_EQ(t.files.contents["l"], "0000  34         nop\n");
  EXPECT_EQ(t.s.cursor.object_address, 1);
}

TEST(RecordQueue, The121stRecordWritesTheFirst120) {
  TestState t;
  t.s.object_named = true;
  t.s.object_file = t.s.io.files->create("o", nullptr);
  t.s.listing_file = t.s.io.files->create("l", nullptr);
  t.s.length_code = -2;
  for (uint16_t i = 0; i < 120; ++i) {
    t.s.code_word = i;
    t.s.cursor.location_counter = i;
    t.s.raw_line = std::string("db ") + std::to_string(i) + "\n";
    ASSERT_EQ(queue_record(t.s), 0);
  }
  EXPECT_EQ(t.s.cursor.queued, 120);
  EXPECT_EQ(t.files.contents["o"], "");
  t.s.raw_line = "db 1,2\n";
  t.s.code_word = 0xAA;
  ASSERT_EQ(queue_record(t.s), 0);
  EXPECT_EQ(t.s.cursor.queued, 1);
  EXPECT_EQ(t.files.contents["o"].size(), 240u);
  EXPECT_EQ(t.files.contents["o"].substr(236), "7677");
  // The line being queued is still the current line for the rest of its list.
  EXPECT_EQ(t.s.raw_line, "db 1,2\n");
  EXPECT_EQ(t.s.record_buffer[0].text, "db 1,2\n");
  EXPECT_EQ(t.s.record_buffer[0].code, 0xAA);
}

}  // namespace
}  // namespace kasm51
