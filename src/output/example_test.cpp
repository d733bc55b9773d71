// The bundled example: examples/demo.asm assembles without errors to the
// checked-in listing and object file. KASM51_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace kasm51 {
namespace {

// Runs the assembler in memory on the demo source from the source tree and compares its listing
// and object text byte for byte with the files stored beside it.
std::string example_path(const char* name) {
  return std::string(KASM51_SOURCE_DIR) + "/examples/" + name;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Example, DemoAssemblesToItsCheckedListingAndObjectFile) {
  const std::string source = read_text(example_path("demo.asm"));
  // read_text gives an empty string for a file it cannot open, so this stops a missing demo.asm
  // from being assembled as an empty program.
  ASSERT_FALSE(source.empty());
  auto r = testing::run_in_memory(source, {"demo.asm", "demo.lst", "demo.obj"}, "n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.file("demo.err"), "");
  EXPECT_EQ(r.printed, "");
  // Setting the variable to any value is enough, since getenv returns null only when it is unset.
  if (std::getenv("KASM51_UPDATE_GOLDEN")) {
    std::ofstream(example_path("demo.lst"), std::ios::binary) << r.file("demo.lst");
    std::ofstream(example_path("demo.obj"), std::ios::binary) << r.file("demo.obj");
    return;
  }
  EXPECT_EQ(r.file("demo.lst"), read_text(example_path("demo.lst")));
  EXPECT_EQ(r.file("demo.obj"), read_text(example_path("demo.obj")));
}

}  // namespace
}  // namespace kasm51
