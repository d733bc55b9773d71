#include "lang/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace kasm51::lang {
namespace {

// A diagnostic as "line:col-line:col message" (warnings marked).
std::vector<std::string> shown(std::string text, Encoding e = Encoding::kUtf16) {
  Document doc(std::move(text), e);
  std::vector<std::string> out;
  for (const Diagnostic& d : diagnostics(doc)) {
    out.push_back(std::to_string(d.range.start.line) + ":" + std::to_string(d.range.start.character) + "-" +
                  std::to_string(d.range.end.line) + ":" + std::to_string(d.range.end.character) + " " +
                  (d.severity == Severity::kWarning ? "warning " : "") + d.message);
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(DocumentDiagnostics, TheRunsErrorsOnTheirLinesAndEachUseOfAnUndefinedName) {
  const std::string source = "nop\nmov a,\n\nljmp nowhere\nsjmp nowhere\nend\n";
  EXPECT_EQ(shown(source), (Lines{"1:0-1:6 bad operand", "2:0-2:0 bad operation",
                                  "3:5-3:12 undefined identification : NOWHERE",
                                  "4:5-4:12 undefined identification : NOWHERE"}));
  // The same messages as the error file.
  EXPECT_EQ(testing::run_in_memory(source).file("prog.err"),
            "   2:  bad operand\n   3:  bad operation\nundefined identification : NOWHERE\n");
}

TEST(DocumentDiagnostics, MarkedOnTheNameAtFaultOrTheStatementWithoutItsComment) {
  EXPECT_EQ(shown("a1: nop\n  a1 : nop\nfar: nopx   ; x\n\tend\n"),
            (Lines{"1:2-1:4 identification defind repeated", "2:0-2:9 bad operation"}));
  EXPECT_EQ(shown("\tsjmp far ; out\n\tds 200\nfar: nop\n\tend\n"), (Lines{"0:6-0:9 jump out of page"}));
  Document doc("a1: nop\n  a1 : nop\n\tend\n");
  std::vector<Diagnostic> d = diagnostics(doc);
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].related.size(), 1u);
  EXPECT_EQ(d[0].related[0].range, (Range{{0, 0}, {0, 2}}));  // the definition that counts
  // A byte-order mark: kasm51's error, and a hint that says what it is.
  EXPECT_EQ(shown("\xEF\xBB\xBFstart: nop\n\tend\n"),
            (Lines{std::string("0:0-0:1 ") + kByteOrderMarkHint, "0:0-0:11 invalid identification"}));
}

TEST(DocumentDiagnostics, ACleanDocumentHasNone) { EXPECT_EQ(shown("start: sjmp start\nend\n"), Lines{}); }

TEST(DocumentDiagnostics, PiecesOfALongLineAreMarkedOnTheirColumns) {
  // 119 characters make the first piece; the second, "nopx", is read as a
  // line of its own, numbered 2, and its error is marked on its columns.
  std::string line = "mov a,r0";
  line.resize(119, ' ');
  const std::string source = line + "nopx\nxyz\nend\n";
  EXPECT_EQ(testing::run_in_memory(source).file("prog.err"), "   2:  bad operation\n   3:  bad operation\n");
  EXPECT_EQ(shown(source), (Lines{"0:119-0:123 bad operation", "1:0-1:3 bad operation"}));
  // A line of exactly 119 characters is followed by an empty piece.
  line = std::string(119, ';');
  EXPECT_EQ(shown(line + "\nend\n"), (Lines{"0:119-0:119 bad operation"}));
}

TEST(DocumentDiagnostics, CarriageReturnsCtrlZAndNulAsTheRunReadsThem) {
  EXPECT_EQ(shown("nop\r\nbad\r\nend\r\n\x1a" "garbage\n"), (Lines{"1:0-1:3 bad operation"}));
  // Nothing after the Ctrl-Z is read, so the END behind it is missing.
  EXPECT_EQ(shown("nop\n\x1a" "end\n"), (Lines{"0:0-0:3 warning no END statement"}));
  // A NUL ends its line's text: the rest of the line is not assembled.
  EXPECT_EQ(shown(std::string("nop\0 garbage\nend\n", 17)), Lines{});
}

TEST(DocumentDiagnostics, ColumnsInUtf16UnitsOrBytes) {
  const std::string source = "\xC3\xA9: sjmp nowhere\nend\n";  // e-acute: 2 bytes, 1 unit
  EXPECT_EQ(shown(source), (Lines{"0:0-0:15 invalid identification",
                                  "0:8-0:15 undefined identification : NOWHERE"}));
  EXPECT_EQ(shown(source, Encoding::kUtf8), (Lines{"0:0-0:16 invalid identification",
                                                   "0:9-0:16 undefined identification : NOWHERE"}));
}

TEST(DocumentDiagnostics, BadOrgAndAMissingEnd) {
  EXPECT_EQ(shown("org 10h\nnop\norg 5\nend\n"), (Lines{"2:0-2:5 BAD ORG"}));
  EXPECT_EQ(shown("nop\nnop"), (Lines{"1:0-1:3 warning no END statement"}));
  EXPECT_EQ(shown(""), (Lines{"0:0-0:0 warning no END statement"}));
  // Also when the run stops after pass 1 with errors.
  EXPECT_EQ(shown("mov a,\n"), (Lines{"0:0-0:6 bad operand", "0:0-0:6 warning no END statement"}));
}

TEST(DocumentDiagnostics, AnUndefinedNameThroughAnEquIsMarkedOnTheLineThatUsesIt) {
  EXPECT_EQ(shown("x equ nowhere\n sjmp x ; far\nend\n"),
            (Lines{"1:0-1:8 undefined identification : NOWHERE"}));
}

}  // namespace
}  // namespace kasm51::lang
