#include "hex/intel_hex.h"

#include <gtest/gtest.h>

#include "hex/image_test_support.h"

namespace kasm51::hex {
namespace {

TEST(IntelHex, EmptyImageIsTheEndRecordAlone) {
  EXPECT_EQ(intel_hex(ObjectImage{}), ":00000001FF\n");
}

TEST(IntelHex, RecordsOf16BytesFromTheStartAddress) {
  // 19 bytes at 0105h: one full record, then three bytes; checksums make
  // each record's bytes sum to 0 modulo 256.
  EXPECT_EQ(intel_hex(image_of(0x0105, 19, 1)),
            ":100105000102030405060708090A0B0C0D0E0F1062\n"
            ":03011500111213B1\n"
            ":00000001FF\n");
  EXPECT_EQ(intel_hex(image_of(0x0000, 16, 0xF0)),
            ":10000000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF78\n"
            ":00000001FF\n");
  ObjectImage ljmp{0x0000, 0x0003, {0x02, 0x01, 0x00}};
  EXPECT_EQ(intel_hex(ljmp), ":03000000020100FA\n:00000001FF\n");
}

TEST(IntelHex, NoRecordCrossesTheEndOfTheAddressSpace) {
  EXPECT_EQ(intel_hex(image_of(0xFFFC, 6, 0xA0)),
            ":04FFFC00A0A1A2A37B\n"
            ":02000000A4A5B5\n"
            ":00000001FF\n");
}

TEST(IntelHex, FullAddressSpace) {
  std::string hex = intel_hex(image_of(0x0000, 65536));
  EXPECT_EQ(std::count(hex.begin(), hex.end(), '\n'), 4097);
  EXPECT_EQ(hex.substr(hex.size() - 12 - 44, 44), ":10FFF000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF89\n");
}

TEST(BinaryImage, IsTheBytesAsTheyAre) {
  ObjectImage image{0x0100, 0x0103, {0x00, 0x1A, 0xFF}};
  EXPECT_EQ(binary_image(image), std::string("\x00\x1a\xff", 3));
}

}  // namespace
}  // namespace kasm51::hex
