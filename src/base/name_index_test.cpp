/*
 * Stores short and long names in a fresh index per test and reads their positions back, through
 * growth, repeated emplace and bracket access.
 */
#include "base/name_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kasm51 {
namespace {

TEST(NameIndex, FindsEveryNameItStoredThroughGrowth) {
  NameIndex index;
  // Short names (packed keys), names of exactly 7 and 8 characters, long
  // ones, and names that differ only in their last character.
  auto name = [](int i) {
    static const char* const kForms[] = {"l%d", "abcdef%d", "nnnnnnnnnnnnnnnnnnnnnnnn%d", "x%d_"};
    char text[64];
    std::snprintf(text, sizeof text, kForms[i % 4], i);
    return std::string(text);
  };
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(index.emplace(name(i), i)) << name(i);
  for (int i = 0; i < 5000; ++i) {
    NameIndex::Position at = index.find(name(i));
    ASSERT_NE(at, NameIndex::npos) << name(i);
    EXPECT_EQ(name(static_cast<int>(at)), name(i));
  }
  // The l form takes only multiples of 4 (l0, l4, l8), so l1 was never stored.
  EXPECT_EQ(index.find("l1"), NameIndex::npos);
  // The empty name's key is 0, which a free slot also holds; it must still come back as npos.
  EXPECT_EQ(index.find(""), NameIndex::npos);
  EXPECT_EQ(index.find(std::string(25, 'n')), NameIndex::npos);
}

TEST(NameIndex, TheFirstPositionStays) {
  NameIndex index;
  // No slot exists yet, so this lookup has nothing to probe.
  EXPECT_EQ(index.find("a"), NameIndex::npos);
  EXPECT_TRUE(index.emplace("five", 3));
  EXPECT_FALSE(index.emplace("five", 7));
  EXPECT_EQ(index.find("five"), 3u);
  const std::string long_name(40, 'q');
  EXPECT_TRUE(index.emplace(long_name, 1));
  EXPECT_FALSE(index.emplace(long_name, 2));
  EXPECT_EQ(index.find(long_name), 1u);
  EXPECT_EQ(index.size(), 2u);
}

TEST(NameIndex, BracketsStoreANewNameAtZero) {
  NameIndex index;
  EXPECT_EQ(index["tab"], 0u);
  // The returned reference replaces the stored 0, where emplace would keep it.
  index["tab"] = 5;
  index["other"] = 6;
  EXPECT_EQ(index.find("tab"), 5u);
  EXPECT_EQ(index["other"], 6u);
  EXPECT_EQ(index.size(), 2u);
}

}  // namespace
}  // namespace kasm51
