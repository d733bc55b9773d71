#include "lang/outline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kasm51::lang {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kProgram =
    "; entry\n"              // 0
    "main:\tacall delay\n"   // 1
    "\tsjmp main\n"          // 2
    "\n"                     // 3  (an empty line: an error, left out of the block)
    "delay:\tmov r7,#10\n"   // 4
    "wait:\tdjnz r7,wait\n"  // 5
    "\tret\n"                // 6
    "; the end\n"            // 7
    "; of it\n"              // 8
    "\tend\n";               // 9

TEST(Outline, RoutinesBlocksFoldsAndCalls) {
  Document doc(kProgram);
  Strings got;
  for (const Block& b : label_lines(doc)) got.push_back(b.name + " " + std::to_string(b.first) + "-" + std::to_string(b.last));
  EXPECT_EQ(got, (Strings{"main 1-2", "delay 4-4", "wait 5-9"}));
  got.clear();
  for (const Block& b : routines(doc)) got.push_back(b.name + " " + std::to_string(b.first) + "-" + std::to_string(b.last));
  EXPECT_EQ(got, (Strings{"main 1-2", "delay 4-9"}));  // WAIT is called by nothing
  got.clear();
  for (const Fold& f : folds(doc))
    got.push_back(std::to_string(f.first) + "-" + std::to_string(f.last) + (f.comment ? " comment" : ""));
  EXPECT_EQ(got, (Strings{"1-2", "5-9", "7-8 comment"}));
  got.clear();
  for (const Call& c : calls(doc)) got.push_back(c.caller + (c.jump ? " jumps to " : " calls ") + c.callee);
  EXPECT_EQ(got, (Strings{"main calls delay", "main jumps to main"}));
  // Operand, statement (here the line), routine.
  const std::vector<Range> chain = selection_chain(doc, {5, 12});
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], (Range{{5, 11}, {5, 13}}));
  EXPECT_EQ(chain[1], (Range{{5, 0}, {5, 18}}));
  EXPECT_EQ(chain[2], (Range{{4, 0}, {9, 4}}));
}

}  // namespace
}  // namespace kasm51::lang
