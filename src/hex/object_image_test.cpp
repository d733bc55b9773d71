#include "hex/object_image.h"

#include <gtest/gtest.h>

namespace kasm51::hex {
namespace {

using Bytes = std::vector<uint8_t>;

ObjectImage parsed(std::string_view text) {
  ObjectImage image;
  ObjectError error;
  EXPECT_TRUE(parse_object(text, image, error)) << text << ": " << error.message;
  return image;
}

TEST(ObjectImage, ReadsHeaderAndImage) {
  ObjectImage image = parsed("010001021234");
  EXPECT_EQ(image.start, 0x0100);
  EXPECT_EQ(image.end, 0x0102);
  EXPECT_EQ(image.bytes, (Bytes{0x12, 0x34}));

  EXPECT_EQ(parsed("00000000").bytes, Bytes{});     // a program without lines
  EXPECT_EQ(parsed("0000000AFF").bytes, Bytes{0xFF});  // shorter than the range: fine
  EXPECT_EQ(parsed("abcdabceff").start, 0xABCD);  // lower-case digits are digits too
}

TEST(ObjectImage, AcceptsOneLineEndAtTheEnd) {
  EXPECT_EQ(parsed("0000000112\n").bytes, Bytes{0x12});
  EXPECT_EQ(parsed("0000000112\r\n").bytes, Bytes{0x12});
  EXPECT_EQ(parsed("00000000\n").bytes, Bytes{});
}

TEST(ObjectImage, RangeWrapsModulo64K) {
  EXPECT_EQ(range_size(0x0100, 0x0102), 2u);
  EXPECT_EQ(range_size(0xFFF0, 0x0010), 0x20u);  // the counter ran past FFFFh
  EXPECT_EQ(range_size(0x0100, 0x00FF), 0xFFFFu);
  EXPECT_EQ(range_size(0x1234, 0x1234), 0x10000u);  // end == start: the whole space

  std::string wrapped = "FFFE0001" + std::string(6, '7');  // 3 bytes, FFFEh..0000h
  EXPECT_EQ(parsed(wrapped).bytes.size(), 3u);
  std::string full = "00000000" + std::string(2 * 65536, '0');
  EXPECT_EQ(parsed(full).bytes.size(), 65536u);
}

struct Malformed {
  std::string text;
  std::size_t offset;
  std::string message;
};

class ObjectImageRefuses : public ::testing::TestWithParam<Malformed> {};

TEST_P(ObjectImageRefuses, NamesOffsetAndFault) {
  const Malformed& m = GetParam();
  ObjectImage image;
  ObjectError error;
  ASSERT_FALSE(parse_object(m.text, image, error)) << m.text;
  EXPECT_EQ(error.offset, m.offset) << m.text;
  EXPECT_EQ(error.message, m.message) << m.text;
}

const std::string kFullImage = "00000000" + std::string(2 * 65536, 'F');

INSTANTIATE_TEST_SUITE_P(
    Table, ObjectImageRefuses,
    ::testing::Values(
        Malformed{"", 0, "the file ends inside the header: 8 hexadecimal digits expected, 0 found"},
        Malformed{"01000", 5, "the file ends inside the header: 8 hexadecimal digits expected, 5 found"},
        Malformed{"0100\n", 4, "the file ends inside the header: 8 hexadecimal digits expected, 4 found"},
        Malformed{"01G00102", 2, "not a hexadecimal digit 'G' in the header"},
        Malformed{" 1000102", 0, "not a hexadecimal digit ' ' in the header"},
        Malformed{"0100010212x4", 10, "not a hexadecimal digit 'x'"},
        Malformed{"010001021234 ", 12, "not a hexadecimal digit ' '"},
        Malformed{"0100010212\n34", 10, "not a hexadecimal digit '\\n'"},
        Malformed{"0100010212\n\n", 10, "not a hexadecimal digit '\\n'"},  // one line end only
        Malformed{"0100010212\r", 10, "not a hexadecimal digit '\\r'"},
        Malformed{std::string("01000102\0" "0", 10), 8, "not a hexadecimal digit '\\0'"},
        Malformed{"01000102\x1a", 8, "not a hexadecimal digit '\\x1a'"},
        Malformed{"01000102\xc3", 8, "not a hexadecimal digit '\\xc3'"},
        Malformed{"01000102123", 10, "odd number of image digits: the last byte has only one"},
        Malformed{"010001021\n", 8, "odd number of image digits: the last byte has only one"},
        Malformed{"010001011234", 10,
                  "image longer than the header's range of 1 byte from 0100h to 0101h"},
        Malformed{"FFF00002" + std::string(38, '0'), 44,
                  "image longer than the header's range of 18 bytes from FFF0h to 0002h"},
        // The location counter ran past FFFFh: more bytes than the address space.
        Malformed{kFullImage + "00", 8 + 2 * 65536, "the program is larger than the 64 KB code memory"},
        Malformed{"00001170" + std::string(2 * 70000, '0'), 8 + 2 * 65536,
                  "the program is larger than the 64 KB code memory"}));

TEST(ObjectImage, QuotesCharactersReadably) {
  EXPECT_EQ(quote_char('x'), "'x'");
  EXPECT_EQ(quote_char('\''), "'\\''");
  EXPECT_EQ(quote_char('\t'), "'\\t'");
  EXPECT_EQ(quote_char('\x7f'), "'\\x7f'");
}

}  // namespace
}  // namespace kasm51::hex
