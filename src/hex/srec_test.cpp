#include "hex/srec.h"

#include <gtest/gtest.h>

#include "hex/image_test_support.h"

namespace kasm51::hex {
namespace {

TEST(MotorolaSrec, HeaderDataRecordsOf16BytesAndTheEndRecord) {
  // Each checksum is the ones' complement of the sum of the count,
  // address and data bytes.
  EXPECT_EQ(motorola_srec(image_of(0x0105, 19, 1), "prog.obj"),
            "S00B000070726F672E6F626AD3\n"
            "S11301050102030405060708090A0B0C0D0E0F105E\n"
            "S1060115111213AD\n"
            "S9030000FC\n");
  EXPECT_EQ(motorola_srec(ObjectImage{}, ""), "S0030000FC\nS9030000FC\n");
}

TEST(MotorolaSrec, NoRecordCrossesTheEndOfTheAddressSpace) {
  EXPECT_EQ(motorola_srec(image_of(0xFFFC, 6, 0xA0), ""),
            "S0030000FC\n"
            "S107FFFCA0A1A2A377\n"
            "S1050000A4A5B1\n"
            "S9030000FC\n");
}

TEST(MotorolaSrec, ALongHeaderIsCutSoThatNoLinePassesSeventyEightCharacters) {
  std::string srec = motorola_srec(image_of(0, 65536), std::string(100, 'x'));
  EXPECT_EQ(srec.find('\n'), 4 + 2 * kMaxSrecHeader + 6);
  std::size_t longest = 0;
  for (std::size_t start = 0, end; (end = srec.find('\n', start)) != std::string::npos; start = end + 1)
    longest = std::max(longest, end - start);
  EXPECT_LE(longest, 78u);
  EXPECT_EQ(std::count(srec.begin(), srec.end(), '\n'), 4098);
}

}  // namespace
}  // namespace kasm51::hex
