#include "lang/formatting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kasm51::lang {
namespace {

// The text with the edits made, from the last.
std::string formatted(const std::string& text, FormatOptions options = {}) {
  Document doc(text);
  std::vector<TextEdit> edits = format_document(doc, options);
  std::string out = text;
  std::reverse(edits.begin(), edits.end());
  for (const TextEdit& e : edits) {
    const std::size_t b = doc.offset_of(e.range.start), en = doc.offset_of(e.range.end);
    out.replace(b, en - b, e.text);
  }
  return out;
}

TEST(Formatting, FieldsInColumnsAndWhatMustStayAsItIs) {
  EXPECT_EQ(formatted("x equ 5\nlab: mov a,#x ; set\n   nop\n\tend\n"),
            "x\tequ\t5\nlab:\tmov\ta,#x\t; set\n\tnop\n\tend\n");
  EXPECT_EQ(formatted("x equ 5\nlab: mov a,#x ; set\n   nop\n   end\n", {4, true}),
            "x       equ 5\nlab:    mov a,#x    ; set\n        nop\n        end\n");
  // Empty lines and comment lines stay; so do a line with a NUL and what
  // lies behind a Ctrl-Z. A line that would grow past one read (119
  // bytes) gets its comment nearer.
  std::string comment(101, 'c');
  comment[0] = ';';
  const std::string nul("\tnop\0x\n", 7);
  EXPECT_EQ(formatted("\tnop\n\n ; note\n\tmov a,#1 " + comment + "\n" + nul + "\tend\n\x1a  nop  \n"),
            "\tnop\n\n ; note\n\tmov\ta,#1\t" + comment + "\n" + nul + "\tend\n\x1a  nop  \n");
  const std::string full = " mov a,#1 " + comment + std::string(8, 'x') + "\n end\n";  // 119 bytes
  EXPECT_EQ(formatted(full), full.substr(0, full.size() - 5) + "        end\n");
  // The operands stay as written; a ';' begins the comment wherever the
  // run reads one, inside quotes too.
  EXPECT_EQ(formatted("\tdb 1,  'a b'\n\tdb ';'\n\tend\n"), "\tdb\t1,  'a b'\n\tdb\t'\t\t;'\n\tend\n");
}

}  // namespace
}  // namespace kasm51::lang
