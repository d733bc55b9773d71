// --serial-in's reader: plain bytes, the two-byte characters with their
// ninth bit, the end, and the files it cannot read.
#include "tools/serial_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kasm51 {
namespace {

std::vector<int32_t> all_of(SerialInput& input) {
  std::vector<int32_t> got;
  for (int32_t c = input.next(); c != sim::SerialSource::kEnd; c = input.next()) got.push_back(c);
  return got;
}

TEST(SerialInput, CharactersAndTheirNinthBit) {
  std::istringstream plain(std::string("A\0", 2));
  SerialInput a;
  a.use_stream(plain);
  EXPECT_EQ(all_of(a), (std::vector<int32_t>{0x141, 0x100}));  // a plain byte's ninth bit is 1

  // The ninth bit is the second byte's low bit; a lone last byte has 1.
  std::istringstream nine(std::string("a\0b\1c\3d", 7));
  SerialInput b;
  b.use_stream(nine);
  b.set_nine_bit(true);
  EXPECT_EQ(all_of(b), (std::vector<int32_t>{0x061, 0x162, 0x163, 0x164}));
  EXPECT_EQ(b.error(), "");
}

TEST(SerialInput, FilesItCannotRead) {
  SerialInput input;
  std::string reason;
  EXPECT_FALSE(input.open("/", reason));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_FALSE(input.open("/nonexistent/line", reason));
  EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
}  // namespace kasm51
