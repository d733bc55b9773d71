// The listing's address and code field, its line forms, the symbol report
// and the numbered printer copy with its page footers.
#include "output/listing.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "run/run.h"
#include "harness.h"

namespace kasm51 {
namespace {

using testing::run_in_memory;
using testing::TestState;

// Checks the address and code field directly through list_prefix, and the printer copy through
// whole runs whose input holds the answer to the printer question. The expected copies come from
// small helpers that spell out numbering and footers apart from write_printer_copy, so a change of
// format has to be made in both places. comment_source and expected_copy must be given the same
// count; the listing then has one line more, the report heading.
TEST(ListPrefix, IsSeventeenCharactersForEveryLength) {
  struct Case {
    uint16_t address, code;
    int16_t length;
    const char* field;
  } const cases[] = {
      {0x0000, 0x7401, 2, "0000  7401       "},  {0x0010, 0x05, 1, "0010  05         "},
      {0x1234, 0x1234, 3, "1234  021234     "},  {0xFFFF, 0x3005, 0x75, "FFFF  753005     "},
      {0x0A0B, 0x00FF, -2, "0A0B  FF         "}, {0x0100, 0x0005, -3, "0100  0005       "},
      {0x0000, 0x0000, 0, "0000  0000       "},  {0x0000, 0x12E4, 1, "0000  E4         "},
  };
  // Every field comes to 17 characters: 12E4h with length 1 keeps only E4, so 4 address digits, 2
  // blanks, 2 digits and 9 blanks; length 3 has 6 digits and 5 blanks.
  for (const Case& c : cases) {
    TestState t;
    // CurrentRecord takes code, length, address, while the rows above begin with the address.
    t.s.current_record = CurrentRecord{c.code, c.length, c.address};
    list_prefix(t.s);
    EXPECT_EQ(t.s.work_buf, c.field) << c.field;
  }
}

std::string page_footer(int page) {
  char number[16];
  std::snprintf(number, sizeof number, "%4d", page);
  return std::string(5, '\n') + std::string(71, ' ') + "page:" + number + "\n" + std::string(10, '\n');
}

std::string numbered(int line, const std::string& text) {
  char number[16];
  std::snprintf(number, sizeof number, "%5d", line);
  std::string out(number);
  out += ": ";
  out += text;
  return out;
}

std::string comment_line(int i) {
  std::string line(1, ';');
  line += std::to_string(i);
  line += '\n';
  return line;
}

// A source of `comments` comment lines: its listing is those lines and the
// report heading.
std::string comment_source(int comments) {
  std::string source;
  for (int i = 1; i <= comments; ++i) source += comment_line(i);
  return source;
}

std::string expected_copy(int comments) {
  std::string copy;
  int line = 1;
  for (; line <= comments; ++line) {
    copy += numbered(line, comment_line(line));
    if ((line + 1) % 50 == 0) copy += page_footer((line + 1) / 50);
  }
  copy += numbered(line, "     INCLUDE IN HASHTAB:\n");
  if ((line + 1) % 50 == 0) copy += page_footer((line + 1) / 50);
  return copy;
}

TEST(PrinterCopy, PagesEndAfterLines49And99) {
  // These count listing lines with the heading included, so 49 means 48 comments and a copy that
  // ends in a footer, while 50 has one more line after that footer.
  for (int lines : {1, 48, 49, 50, 99, 100, 150}) {
    auto r = run_in_memory(comment_source(lines - 1), {"p.asm", "p.lst"}, "y\n");
    EXPECT_EQ(r.printed, expected_copy(lines - 1)) << lines;
  }
  // Spot checks of the rule itself.
  auto r48 = run_in_memory(comment_source(47), {"p.asm", "p.lst"}, "y");
  EXPECT_EQ(r48.printed.find("page:"), std::string::npos);
  auto r49 = run_in_memory(comment_source(48), {"p.asm", "p.lst"}, "y");
  EXPECT_EQ(r49.printed.substr(r49.printed.size() - page_footer(1).size()), page_footer(1));
  EXPECT_NE(r49.printed.find(std::string(71, ' ') + "page:   1\n"), std::string::npos);
}

TEST(PrinterCopy, OnlyYesPrints) {
  const std::string source = "x data 5\nend\n";
  for (const char* answer : {"y", "Y", "yes\n", "y\n"}) {
    auto r = run_in_memory(source, {"p.asm", "p.lst"}, answer);
    // Both statements are position records, which list three tabs in place of address and code.
    // The symbol row has 4 blanks, the name right-aligned in 8 columns, and the value without
    // leading zeros.
    EXPECT_EQ(r.printed, numbered(1, "\t\t\tx data 5\n") + numbered(2, "\t\t\tend\n") +
                             numbered(3, "     INCLUDE IN HASHTAB:\n") + numbered(4, "           X:    5\n"))
        << answer;
  }
  // Only the first character read counts, so " y" is a no although "yes" above is a yes; empty
  // input reads as end of file and also declines.
  for (const char* answer : {"n", "N", "\n", "", " y"}) {
    auto r = run_in_memory(source, {"p.asm", "p.lst"}, answer);
    EXPECT_EQ(r.printed, "") << answer;
    EXPECT_EQ(r.status, 0);
    // The question is 25 characters long, so this also shows that nothing follows it on the
    // console.
    EXPECT_EQ(r.console.substr(r.console.size() - 25), "output > PRN or not?(y/n)");
  }
}

TEST(PrinterCopy, ALongListingLineIsPrintedInSegmentsOf119) {
  std::string source = "db 1 ;" + std::string(112, 'c') + "\n";  // 119 characters
  auto r = run_in_memory(source, {"p.asm", "p.lst"}, "y");
  std::string listed = "0000  01         " + source;  // 136 characters
  EXPECT_EQ(r.file("p.lst"), listed + "     INCLUDE IN HASHTAB:\n");
  // The 17-character prefix and the 119 of the source make 136, cut into 119 and 17. The first
  // segment has no line end, so the number 2 follows it directly on the same output line.
  EXPECT_EQ(r.printed, numbered(1, listed.substr(0, 119)) + numbered(2, listed.substr(119)) +
                           numbered(3, "     INCLUDE IN HASHTAB:\n"));
}

TEST(PrinterCopy, APrinterThatCannotBeOpenedPrintsNothing) {
  MemoryFiles files;
  files.contents["p.asm"] = "end\n";
  MemoryPrinter printer;
  printer.available = false;
  std::ostringstream console, diag;
  std::istringstream in("y");
  // The state is given pointers to these locals, so they are declared before it and outlive it.
  AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
  // The printer is tried only after the listing is complete, so its failure costs one diagnostic
  // line and leaves the status at 0.
  EXPECT_EQ(run_assembly(s, {"p.asm", "p.lst"}), 0);
  EXPECT_EQ(printer.printed, "");
  EXPECT_EQ(diag.str(), "kasm51: cannot open the printer: no printer\n");
  EXPECT_EQ(files.contents["p.lst"], "\t\t\tend\n     INCLUDE IN HASHTAB:\n");
}

}  // namespace
}  // namespace kasm51
