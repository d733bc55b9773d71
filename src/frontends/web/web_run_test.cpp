// The web page's view of a run: the same bytes as a command-line run, and
// records, errors and code memory placed on the editor's lines.
#include "web_run.h"

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "hex/intel_hex.h"
#include "hex/object_image.h"
#include "lang/document.h"

namespace kasm51::web {
namespace {

using kasm51::testing::run_in_memory;

TEST(WebRun, SameBytesAsTheCommandLineAnsweringNo) {
  const std::string source =
      "; demo\norg 100h\nstart: mov a,#1\n db 1,2,3\n sjmp start\nval data 30h\n end\n";
  const WebRun run = assemble(source);
  const auto cli = run_in_memory(source, {"s.asm", "s.lst", "s.obj"}, "n");
  EXPECT_EQ(run.status, cli.status);
  EXPECT_EQ(run.console, cli.console);
  EXPECT_EQ(run.listing, cli.file("s.lst"));
  EXPECT_EQ(run.object, cli.file("s.obj"));
  EXPECT_EQ(run.errors, cli.file("s.err"));

  hex::ObjectImage image;
  hex::ObjectError fault;
  ASSERT_TRUE(hex::parse_object(run.object, image, fault));
  EXPECT_EQ(run.intel_hex, hex::intel_hex(image));
  EXPECT_EQ(run.binary, hex::binary_image(image));
  EXPECT_EQ(run.hex_fault, "");

  ASSERT_EQ(run.symbols.size(), 2u);
  EXPECT_EQ(run.symbols[0].name, "START");
  EXPECT_EQ(run.symbols[0].value, 0x100);
  EXPECT_TRUE(run.symbols[0].label);
  EXPECT_EQ(run.symbols[1].name, "VAL");
  EXPECT_FALSE(run.symbols[1].label);
}

TEST(WebRun, RecordsOnEditorAndListingLines) {
  // Line 2 is longer than a read: a NOP and a comment, the pieces 2 and 3
  // of one editor line.
  const std::string long_line = " nop" + std::string(115, ' ') + ";tail";
  const std::string source = "org 10h\n" + long_line + "\n db 1,2\n nop\n end\n";
  const WebRun run = assemble(source);
  ASSERT_EQ(run.status, 0) << run.console;
  struct Want {
    int32_t line_number, source_line, listing_line;
    uint16_t address;
    uint8_t bytes;
  };
  // The first piece has no line end: the second piece's listing line
  // follows on the same listing line.
  const Want want[] = {{1, 0, 0, 0x10, 0}, {2, 1, 1, 0x10, 1}, {3, 1, 1, 0x11, 0},
                       {4, 2, 2, 0x11, 1}, {4, 2, 3, 0x12, 1}, {5, 3, 4, 0x13, 1},
                       {6, 4, 5, 0x14, 0}};
  ASSERT_EQ(run.records.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.records[i].line_number, want[i].line_number);
    EXPECT_EQ(run.records[i].source_line, want[i].source_line);
    EXPECT_EQ(run.records[i].listing_line, want[i].listing_line);
    EXPECT_EQ(run.records[i].address, want[i].address);
    EXPECT_EQ(run.records[i].bytes, want[i].bytes);
  }
}

TEST(WebRun, CodeMemoryPicture) {
  const WebRun run = assemble("org 2\n nop\n ds 2\n db 7\n ds 3\n end\n");
  ASSERT_EQ(run.status, 0) << run.console;
  ASSERT_EQ(run.cells.size(), 65536u);
  auto cell = [&](int a) { return static_cast<Cell>(run.cells[a]); };
  EXPECT_EQ(cell(1), Cell::kOutside);
  EXPECT_EQ(cell(2), Cell::kCode);
  EXPECT_EQ(cell(3), Cell::kGap);
  EXPECT_EQ(cell(4), Cell::kGap);
  EXPECT_EQ(cell(5), Cell::kData);
  EXPECT_EQ(run.memory[5], 7);
  EXPECT_EQ(cell(6), Cell::kGap);  // DS at the end: zero bytes written
  EXPECT_EQ(cell(8), Cell::kGap);
  EXPECT_EQ(cell(9), Cell::kOutside);
}

TEST(WebRun, ErrorsOnEditorLinesAndNoHexForAFailedRun) {
  const std::string source = ";" + std::string(150, 'y') + "\n mov a,#300\n foo\n end\n";
  const WebRun run = assemble(source);
  EXPECT_EQ(run.status, 1);
  // Line 1 is two pieces; the second is no comment.
  ASSERT_EQ(run.diagnostics.size(), 3u);
  const int32_t want[][3] = {{2, 0, 4}, {3, 1, 6}, {4, 2, 4}};  // piece, editor line, code
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(run.diagnostics[i].line_number, want[i][0]);
    EXPECT_EQ(run.diagnostics[i].source_line, want[i][1]);
    EXPECT_EQ(run.diagnostics[i].code, want[i][2]);
    EXPECT_EQ(run.diagnostics[i].pass, 0);
  }
  EXPECT_EQ(run.object, "");
  EXPECT_EQ(run.hex_fault.rfind("kasm51-hex: s.obj: offset 0: ", 0), 0u) << run.hex_fault;
  EXPECT_TRUE(run.cells.empty());
}

TEST(WebRun, TheMachinesChipReachesTheAssembly) {
  const char* timer2 = "\tsetb tr2\n\tmov t2con,#4\n\tend\n";
  EXPECT_EQ(assemble(timer2, true).object, "00000005D2CA75C804");
  EXPECT_EQ(assemble(timer2).status, 1);
}

TEST(WebRun, PieceLines) {
  struct Case {
    std::string source;
    std::vector<int32_t> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\n", {0, 1}},
      {"a\rb\nc", {0, 1}},                           // a lone CR is no line end
      {std::string("a\0b\nc\n", 6), {0, 1}},         // NUL cuts a piece, not the line
      {"a\n\x1a" "b\n", {0}},                        // Ctrl-Z ends the text
      {std::string(119, 'x') + "\nz\n", {0, 0, 1}},  // 119 characters, then the line feed alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(piece_lines(c.source), c.lines);
  }
}

TEST(WebRun, PrinterCopyIsWhatThePrinterGets) {
  std::string source;
  for (int i = 0; i < 60; ++i) source += " nop\n";
  source += " end\n";
  const WebRun run = assemble(source);
  const auto printed = run_in_memory(source, {"s.asm", "s.lst", "s.obj"}, "y");
  ASSERT_NE(printed.printed.find("page:   1"), std::string::npos);
  EXPECT_EQ(printer_copy(run.listing), printed.printed);
}

TEST(WebRun, MarksAreTheLanguageServersDiagnosticsWithKasm51sLinesAndExplanations) {
  struct Want {
    int32_t line, from, to, severity, kasm51_line;
    std::string message;
    std::string explained;  // a piece of the explanation
  };
  struct Case {
    std::string source;
    std::vector<Want> marks;
  };
  const std::string long_comment = ";" + std::string(150, 'y');
  const Case cases[] = {
      {" nop\n mov a,@r2\n end\n", {{1, 5, 10, 1, 2, "bad operand", "MOV A,Rn"}}},
      {" org 10h\n nop\n org 5\n nop\n end\n", {{2, 0, 6, 1, 3, "BAD ORG", "ORG"}}},
      {" mov a,nowhere\n sjmp nowhere\n end\n",
       {{0, 7, 14, 1, 1, "undefined identification : NOWHERE", "never defined"},
        {1, 6, 13, 1, 2, "undefined identification : NOWHERE", "never defined"}}},
      {" nop\n nop\n", {{1, 0, 4, 2, 2, "no END statement", "END"}}},
      // The comment's characters past the 119th are read as a line of their own.
      {long_comment + "\n foo\n end\n",
       {{0, 119, 151, 1, 2, "bad operation", ""}, {1, 1, 4, 1, 3, "bad operation", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    lang::Document doc(c.source, lang::Encoding::kUtf16);
    const std::vector<MarkInfo> got = marks(doc);
    ASSERT_EQ(got.size(), c.marks.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      const Want& w = c.marks[i];
      EXPECT_EQ(got[i].place, (Place{w.line, w.from, w.to}));
      EXPECT_EQ(got[i].severity, w.severity);
      EXPECT_EQ(got[i].kasm51_line, w.kasm51_line);
      EXPECT_EQ(got[i].message, w.message);
      EXPECT_FALSE(got[i].explanation.empty());
      EXPECT_NE(got[i].explanation.find(w.explained), std::string::npos) << got[i].explanation;
    }
  }
  lang::Document clean(" nop\n end\n", lang::Encoding::kUtf16);
  EXPECT_TRUE(marks(clean).empty());
}

TEST(WebRun, NamesComeFromTheRunWithTheirPlaces) {
  lang::Document doc("xlonglabel: nop\n ljmp xlonglab\nled equ p1.0\n setb led\n mov a,nowhere\n end\n",
                     lang::Encoding::kUtf16);
  const std::vector<NameInfo> found = names(doc);
  auto find = [&](const std::string& name, char kind) -> const NameInfo* {
    for (const NameInfo& n : found)
      if (n.name == name && n.kind == kind) return &n;
    return nullptr;
  };
  const NameInfo* label = find("XLONGLAB", 'l');
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->value, 0);
  EXPECT_EQ(label->definition, (Place{0, 0, 10}));  // the label as written
  EXPECT_EQ(label->uses, (std::vector<Place>{{1, 6, 14}}));
  const NameInfo* led = find("LED", 'e');
  ASSERT_NE(led, nullptr);
  EXPECT_EQ(led->definition, (Place{2, 0, 3}));
  EXPECT_EQ(led->uses, (std::vector<Place>{{3, 6, 9}}));
  const NameInfo* nowhere = find("NOWHERE", 'u');
  ASSERT_NE(nowhere, nullptr);
  EXPECT_EQ(nowhere->definition.line, -1);
  EXPECT_EQ(nowhere->uses, (std::vector<Place>{{4, 7, 14}}));
}

TEST(WebRun, OnlyARunWithSomethingToMarkIsAssembledAgainForMarks) {
  const std::pair<std::string, bool> cases[] = {
      {" nop\n end\n", false},
      {" nop\n nop\n", true},               // no END
      {" nop\n end\n foo\n", true},        // a statement after END is still read
      {" foo\n end\n", true},
      {" org 10h\n nop\n org 5\n end\n", true},  // BAD ORG
      {"\xEF\xBB\xBF; a byte-order mark\n nop\n end\n", true},
  };
  for (const auto& [source, want] : cases) {
    SCOPED_TRACE(source);
    const WebRun run = assemble(source);
    EXPECT_EQ(has_marks(run, source), want);
    lang::Document doc(source, lang::Encoding::kUtf16);
    EXPECT_EQ(!marks(doc).empty(), want);
  }
}

TEST(WebRun, SymbolsLeaveOutTheUndefinedNames) {
  const WebRun run = assemble(" org 0\nhere: mov a,nowhere\n sjmp here\n end\n");
  ASSERT_EQ(run.undefined, (std::vector<std::string>{"nowhere"}));
  ASSERT_EQ(run.symbols.size(), 1u);
  EXPECT_EQ(run.symbols[0].name, "HERE");
  // BAD ORG ends the run after pass 1, before the names undefined are
  // reported: those stay out all the same.
  const WebRun bad = assemble(" org 10h\nhere: mov a,nowhere\nval data 30h\n org 0\n end\n");
  EXPECT_TRUE(bad.undefined.empty());
  ASSERT_EQ(bad.symbols.size(), 2u);
  EXPECT_EQ(bad.symbols[0].name, "HERE");
  EXPECT_EQ(bad.symbols[1].name, "VAL");
}

TEST(WebRun, AnEmptyLineAndALoneLabelAreExplainedInTheirOwnWords) {
  lang::Document doc(" org 0\nloop:\n\n nop\n end\n", lang::Encoding::kUtf16);
  const std::vector<MarkInfo> got = marks(doc);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].explanation.find("A label alone on its line"), std::string::npos) << got[0].explanation;
  EXPECT_NE(got[1].explanation.find("An empty line is an error"), std::string::npos) << got[1].explanation;
}

}  // namespace
}  // namespace kasm51::web
