#include "lang/hover.h"

#include <gtest/gtest.h>

#include <string>

namespace kasm51::lang {
namespace {

constexpr const char* kProgram =
    "baud data 0fdh\n"        // 0
    "led equ p1.0\n"          // 1
    "\torg 30h\n"             // 2
    "start: mov th1,#baud\n"  // 3
    "\tsetb led\n"            // 4
    "\tdb 1,2\n"              // 5
    "\tsjmp start\n"          // 6
    "\tend\n";                // 7

std::string hover(Document& doc, uint32_t line, uint32_t character) {
  std::optional<Hover> h = hover_at(doc, {line, character});
  return h ? h->markdown : "<none>";
}

TEST(Hover, NamesShowTheirKindAndValueOrText) {
  Document doc(kProgram);
  EXPECT_EQ(hover(doc, 6, 7),
            "**START**: label, value `0030h`\n\ndefined on line 4");
  EXPECT_EQ(hover(doc, 3, 18),
            "**BAUD**: DATA name, value `0FDh`\n\ndefined on line 1");
  EXPECT_EQ(hover(doc, 4, 6), "**led**: EQU name, replaced by `p1.0`\n\ndefined on line 2");
  // Every value written as a number the assembler reads.
  Document cr("cr data 0dh\n\tmov a,cr\n\tend\n");
  EXPECT_EQ(hover(cr, 1, 8), "**CR**: DATA name, value `0Dh`\n\ndefined on line 1");
  // The range is the name under the pointer.
  EXPECT_EQ(hover_at(doc, {6, 7})->range, (Range{{6, 6}, {6, 11}}));
  EXPECT_EQ(hover(doc, 1, 9), "**p1**: built-in register, address `90h`\n\nport 1");
  // Numbers as the assembler reads them; a value that wrapped says so.
  EXPECT_EQ(hover(doc, 0, 10), "**0fdh**: number, 253 = `0FDh` = `11111101b`");
  Document wrapped("\tmov dptr,#65537\n\tmov a,acc\n\tend\n");
  EXPECT_EQ(hover(wrapped, 0, 13),
            "**65537**: number, 1 = `1h` = `1b`\n\nThe value written, 65537, does not fit in 16 bits: kasm51 keeps it "
            "modulo 65536, as 1.");
  EXPECT_EQ(hover(wrapped, 1, 8), "**acc**: built-in register, address `0E0h`\n\naccumulator");
  EXPECT_EQ(hover(doc, 7, 3), "**END**: Ends the program; the lines after it are still assembled\n\n`END`");
  EXPECT_EQ(hover(doc, 3, 6), "<none>");  // the blank behind the colon
}

TEST(Hover, ALongLabelSaysWhatItDefines) {
  Document doc("loopcount1: djnz r7,loopcount1\n end\n");
  EXPECT_EQ(hover(doc, 0, 2),
            "**LOOPCOUN**: label, value `0000h`\n\n"
            "defines LOOPCOUN (8 characters count)\n\ndefined on line 1");
  // The use: what its error means, then what the name is.
  const std::string use = hover(doc, 0, 22);
  EXPECT_TRUE(use.starts_with("**undefined identification : LOOPCOUNT1**: A name is used but never defined.")) << use;
  EXPECT_TRUE(use.ends_with("\n\n---\n\n**LOOPCOUNT1**: used but never defined (undefined identification)\n\n"
                            "Only the first 8 characters of a label count: `loopcount1:` on line 1 defines LOOPCOUN."))
      << use;
}

TEST(Hover, AnErrorSaysWhatItMeansAndTheFormsOfItsMnemonic) {
  Document doc("\tmov r0,r1 ; copy\n\tend\n");
  const std::string h = hover(doc, 0, 6);
  EXPECT_TRUE(h.starts_with("**bad operand**: An operand is not one of the forms")) << h;
  EXPECT_NE(h.find("\n\nTo mend it: "), std::string::npos) << h;
  EXPECT_NE(h.find("\nThe forms of MOV:\n- `MOV A,Rn`\n- `MOV A,direct`"), std::string::npos) << h;
  EXPECT_EQ(hover(doc, 0, 14), "<none>");  // the comment is not marked
}

TEST(Hover, TheCommonestTrapsSayWhatIsWrongInPlainWords) {
  // An empty line and a label alone: "bad operation", told as what it is.
  Document lines("\tnop\n\nlab:  \n\tnop\n\tsjmp lab\n\tend\n");
  std::string h = hover(lines, 1, 0);
  EXPECT_TRUE(h.starts_with("**bad operation**: An empty line is an error in this dialect")) << h;
  EXPECT_EQ(h.find("The forms of"), std::string::npos) << h;
  h = hover(lines, 2, 1);
  EXPECT_TRUE(h.starts_with("**bad operation**: A label alone on its line is an error in this dialect")) << h;
  // An EQU name behind '#': its line, and whether its text holds the '#'.
  Document equ("\tnop\nlimit equ #10\nlim equ 10\n\tmov a,#limit\n\tmov a,#lim\n\tend\n");
  h = hover(equ, 3, 9);
  EXPECT_NE(h.find("LIMIT is an EQU text on line 2 (`#10`), which already holds its `#`: write `limit`, not `#limit`."),
            std::string::npos) << h;
  h = hover(equ, 4, 9);
  EXPECT_NE(h.find("LIM is an EQU name on line 3 (`10`), and EQU replaces whole fields only"), std::string::npos) << h;
}

TEST(Hover, InlayHintsAndTheCyclesUpToTheNextLabel) {
  Document doc("start:\tmov a,#1\n\tdb 1,2 ; two\nwait:\tdjnz r7,wait\n\tret\n\tend\n");
  std::vector<std::string> hints;
  for (const InlayHint& h : inlay_hints(doc, {{0, 0}, {9, 0}}))
    hints.push_back(std::to_string(h.position.line) + ":" + std::to_string(h.position.character) + " " + h.label);
  EXPECT_EQ(hints, (std::vector<std::string>{"0:15 0000h  7401  1 cycle", "1:13 0002h  01, 0003h  02",
                                             "2:18 0004h  DFFE  2 cycles", "3:4 0006h  22  2 cycles"}));
  std::vector<std::string> blocks;
  for (const LabelBlock& b : label_blocks(doc))
    blocks.push_back(b.name + " " + std::to_string(b.cycles) + " " + std::to_string(b.bytes));
  EXPECT_EQ(blocks, (std::vector<std::string>{"start 1 4", "wait 4 3"}));
  EXPECT_NE(hover(doc, 2, 1).find("\n\nUp to the next label: 4 machine cycles in 2 instructions, 3 bytes"),
            std::string::npos);
  // A selection: the statements that begin on its lines.
  std::optional<LabelBlock> selected = range_block(doc, {{1, 3}, {2, 0}});
  ASSERT_TRUE(selected.has_value());
  EXPECT_EQ(std::to_string(selected->cycles) + " " + std::to_string(selected->bytes) + " " +
                std::to_string(selected->instructions),
            "2 4 1");
}

TEST(Hover, AMnemonicShowsItsFormsAndTheLineAsAssembled) {
  Document doc(kProgram);
  const std::string mov = hover(doc, 3, 8);
  EXPECT_EQ(mov.substr(0, mov.find('\n')),
            "**MOV**: Copies a byte or a bit to the destination, or a 16-bit constant into DPTR");
  EXPECT_NE(mov.find("Operand forms: `A,Rn`, `A,direct`,"), std::string::npos) << mov;
  EXPECT_NE(mov.find("As assembled:\n\n```\n0030  758DFD\n```\n\n3 bytes, 2 machine cycles (MOV direct,#data)"),
            std::string::npos)
      << mov;
  const std::string db = hover(doc, 5, 2);
  EXPECT_NE(db.find("```\n0035  01\n0036  02\n```\n\n2 bytes"), std::string::npos) << db;
  const std::string sjmp = hover(doc, 6, 2);
  EXPECT_NE(sjmp.find("0037  80F7\n```\n\n2 bytes, 2 machine cycles (SJMP rel)"), std::string::npos) << sjmp;
}

TEST(Hover, WithErrorsTheLastCleanAssemblyShowsUnchangedLines) {
  Document doc(kProgram);
  ASSERT_TRUE(doc.analysis().clean());
  doc.edit({{6, 6}, {6, 11}}, "nowhere");  // sjmp nowhere: undefined
  ASSERT_FALSE(doc.analysis().clean());
  const std::string mov = hover(doc, 3, 8);
  EXPECT_NE(mov.find("As last assembled without errors:\n\n```\n0030  758DFD\n"), std::string::npos) << mov;
  // The changed line was never assembled without errors.
  EXPECT_EQ(hover(doc, 6, 2).find("assembled"), std::string::npos);
  EXPECT_NE(hover(doc, 6, 8).find("used but never defined"), std::string::npos);
}

}  // namespace
}  // namespace kasm51::lang
