#include "hex/intel_hex_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace kasm51::hex {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<HexSegment> read(std::string_view text) {
  std::vector<HexSegment> segments;
  ObjectError error;
  EXPECT_TRUE(parse_intel_hex(text, segments, error)) << error.message;
  return segments;
}

TEST(IntelHexReader, RecordsFillTheAddressSpaceInAddressOrder) {
  // Two records that join, one before them, and one again over the first
  // with the same bytes: three runs become two, in address order.
  const std::vector<HexSegment> s = read(
      ":020102000102F8\n"
      ":020104000304F2\n"
      ":01001000559A\r\n"
      "\n"
      ":0101020001FB\n"
      ":00000001FF\n");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].address, 0x0010);
  EXPECT_EQ(s[0].bytes, Bytes{0x55});
  EXPECT_EQ(s[1].address, 0x0102);
  EXPECT_EQ(s[1].bytes, (Bytes{0x01, 0x02, 0x03, 0x04}));
}

TEST(IntelHexReader, ManyRecordsOverOneByteKeepOneRun) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += ":0100000042BD\n";
  text += ":00000001FF\n";
  const std::vector<HexSegment> s = read(text);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].bytes, Bytes{0x42});
}

TEST(IntelHexReader, Faults) {
  const std::pair<const char*, const char*> cases[] = {
      // A second, different byte for an address names both records' lines.
      {":020100001234B7\n:01010100AA53\n:00000001FF\n", "offset 16: address 0101h: line 2 gives AAh, line 1 gave 34h"},
      {":0100000011EE\n\n:0100000022DD\n", "offset 15: address 0000h: line 3 gives 22h, line 1 gave 11h"},
      {":0300000002\n", "offset 0: the record's length does not match its count"},
      {":0100000011EF\n", "offset 0: bad checksum"},
      {":02FFFF000102FD\n", "offset 0: a record past FFFFh"},
      {":020000040001F9\n", "offset 0: an address beyond 64 KB"},
      {":0100000011EE\n", "offset 14: no end-of-file record"},
      {":00000001FF\n:0100000011EE\n", "offset 12: text after the end-of-file record"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<HexSegment> segments;
    ObjectError error;
    EXPECT_FALSE(parse_intel_hex(text, segments, error)) << text;
    EXPECT_EQ("offset " + std::to_string(error.offset) + ": " + error.message, message) << text;
  }
}

}  // namespace
}  // namespace kasm51::hex
