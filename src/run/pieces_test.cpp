// The passes in pieces write what the serial passes write: long programs
// run once in pieces (where the machine has threads) and once serial;
// every output must be the same, also when a piece meets an error, an EQU, BAD ORG, a name
// defined twice or first met in pass 2, a statement whose length differs
// between the passes, or an ORG at 0.
#include "run/pass2_pieces.h"
#include "run/pass1_pieces.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/files.h"
#include "base/printer.h"
#include "base/run_observer.h"
#include "harness.h"
#include "run/piece_helpers.h"
#include "run/run.h"

namespace kasm51 {
namespace {

struct Outputs {
  int status = 0;
  std::string console, listing, object, errors, printed;
};

Outputs assemble(const std::string& source, const RunOptions& options) {
  MemoryFiles files;
  files.contents["p.asm"] = source;
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream in("y");
  AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
  Outputs out;
  out.status = run_assembly(s, {"p.asm", "p.lst", "p.obj"}, options);
  out.console = console.str();
  out.listing = files.contents["p.lst"];
  out.object = files.contents["p.obj"];
  out.errors = files.contents["p.err"];
  out.printed = printer.printed;
  return out;
}

// A program of about `routines` * 12 lines: instructions with backward and
// forward references, DB and DW lists, comments, DS; `at(i)` adds lines
// after routine i.
template <typename Extra>
std::string program(int routines, Extra at) {
  std::ostringstream text;
  text << "; pieces\n\torg\t0\nstart:\tljmp\tt0\n";
  for (int i = 0; i < routines; ++i) {
    text << "t" << i << ":\tmov\ta,#" << i % 256 << "\n";
    text << "\tmov\tr2,#3\nl" << i << ":\tinc\ta\n\tdjnz\tr2,l" << i << "\n";
    text << "\tjz\te" << i << "\t; forward\n";
    text << "\tmov\tdptr,#d" << i << "\n\tmovc\ta,@a+dptr\n";
    text << "d" << i << ":\tdb\t1,2,3,'x'," << i % 200 << "\n";
    text << "\tdw\tt" << i << ",start,1234h\n";
    if (i % 7 == 0) text << "; routine " << i << "\n\tds\t2\n";
    text << "e" << i << ":\tlcall\t";
    if (i + 1 < routines) text << "t" << i + 1 << "\n";
    else text << "start\n";
    text << "\tret\n" << at(i);
  }
  text << "\tend\n";
  return text.str();
}

// Both passes serial; in pieces as the command line cuts them; and in
// pieces of a few hundred lines, more than there are threads, which the
// helpers take in turn.
void expect_same(const std::string& source, int status) {
  const Outputs serial = assemble(source, RunOptions{.serial = true});
  EXPECT_EQ(serial.status, status);
  for (const RunOptions& options : {RunOptions{}, RunOptions{.piece_lines = 256, .long_piece_lines = 512}}) {
    const Outputs pieces = assemble(source, options);
    const int lines = options.piece_lines;
    EXPECT_EQ(pieces.status, serial.status) << lines;
    EXPECT_EQ(pieces.console, serial.console) << lines;
    EXPECT_EQ(pieces.listing, serial.listing) << lines;
    EXPECT_EQ(pieces.object, serial.object) << lines;
    EXPECT_EQ(pieces.errors, serial.errors) << lines;
    EXPECT_EQ(pieces.printed, serial.printed) << lines;
  }
}

constexpr int kRoutines = 900;  // about 10,000 lines: pieces of several thousand

TEST(Pass2InPieces, WritesWhatTheSerialPassWrites) {
  const std::string source = program(kRoutines, [](int) { return std::string(); });
  expect_same(source, 0);
  // And the pieces go through: a program without anything that only the
  // serial pass can decide is assembled in pieces in both passes.
  if (usable_processors() < 2) GTEST_SKIP() << "one processor: no helpers";
  PiecesHeld held;
  assemble(source, RunOptions{.piece_lines = 256, .long_piece_lines = 512, .held = &held});
  EXPECT_GT(held.pass1, 2u);
  EXPECT_GT(held.pass2, 2u);
}

TEST(Pass2InPieces, APieceWithAnErrorOfPass2) {
  // An immediate out of range is an error of pass 2 only; late in the
  // program, so that batches were written before it.
  for (int at : {3, kRoutines / 2, kRoutines - 3}) {
    expect_same(program(kRoutines, [at](int i) {
                  return i == at ? std::string("\tmov\ta,#t1+300\n") : std::string();
                }),
                1);
  }
}

TEST(Pass2InPieces, ANameFirstMetInPass2) {
  // An EQU behind both the label "later" and its use turns them into
  // "nowhere" in pass 2: a name pass 1 never met enters the symbol table,
  // early (on the run's own thread) or late (in a helper's piece).
  for (int at : {2, kRoutines / 2}) {
    expect_same(program(kRoutines, [at](int i) {
                  if (i == at) return std::string("\tljmp\tlater\n");
                  if (i == kRoutines - 2) return std::string("later:\tnop\n");
                  if (i == kRoutines - 1) return std::string("later\tequ\tnowhere\n");
                  return std::string();
                }),
                0);
  }
}

TEST(Pass2InPieces, AStatementOfAnotherLengthInPass2) {
  // The label is defined under its first 8 characters, "xlonglab"; an EQU
  // of that name, behind its use, makes the use register r3 in pass 2: one
  // byte instead of two, and every address behind it moves.
  expect_same(program(kRoutines, [](int i) {
                if (i == 5) return std::string("xlonglabel:\tnop\n");
                if (i == kRoutines / 2) return std::string("\tmov\ta,xlonglab\n");
                if (i == kRoutines - 1) return std::string("xlonglab\tequ\tr3\n");
                return std::string();
              }),
              0);
}

TEST(Pass2InPieces, AnOrgAtZeroAfterTheCounterWraps) {
  // The counter wraps to 0, and an ORG 0 there: where the object file
  // starts depends on what has been written by then.
  expect_same(program(kRoutines, [](int i) {
                if (i == kRoutines / 2) return std::string("\torg\t0fff0h\n\tds\t10h\n\torg\t0\n");
                return std::string();
              }),
              0);
}

std::string one_line_at(int at, const char* line) {
  return program(kRoutines, [at, line](int i) { return i == at ? std::string(line) : std::string(); });
}

TEST(Pass1InPieces, ErrorsOfPass1InEveryPiece) {
  // Errors are told in line order, between the run's own; a piece behind
  // an error is assembled serially.
  for (int at : {1, kRoutines / 3, kRoutines - 2}) expect_same(one_line_at(at, "\tmov\ta,@r5\n"), 1);
  expect_same(program(kRoutines, [](int i) {
                return i % 150 == 7 ? std::string("bad:\n\tmovx\ta,b\n") : std::string();
              }),
              1);
}

TEST(Pass1InPieces, NamesDefinedTwiceOrNever) {
  expect_same(program(kRoutines, [](int i) {
                return i == 3 || i == kRoutines - 3 ? std::string("twice:\tnop\n") : std::string();
              }),
              1);
  expect_same(one_line_at(kRoutines / 2, "\tljmp\tnowhere\n"), 1);
  expect_same(one_line_at(kRoutines / 2, "t5:\tnop\n"), 1);  // a label of another piece again
}

TEST(Pass1InPieces, DataNamesAndEquTextsAnywhere) {
  // DATA names are defined with their values; an EQU text stops its piece:
  // the lines behind it read it.
  expect_same(program(kRoutines, [](int i) {
                if (i == 2) return std::string("top\tequ\t#12h\n\tmov\ta,top\n");
                if (i == kRoutines / 2) return std::string("mid\tequ\t30h\nport\tdata\t0a0h\n");
                if (i == kRoutines / 2 + 5) return std::string("\tmov\tmid,a\n\tmov\tport,a\n\tmov\ta,top\n");
                if (i == kRoutines - 2) return std::string("\tmov\tport,#1\n");
                return std::string();
              }),
              0);
}

TEST(Pass1InPieces, EquTextsDefinedWhileTheHelpersWouldRun) {
  // The helpers begin once the run is past the last line of its piece that
  // spells "equ": a line that becomes an EQU definition only through an
  // EQU text ("five e 5" is "five equ 5") must hold them back too, or they
  // would read "five" as a name.
  expect_same(program(kRoutines, [](int i) {
                if (i == 0) return std::string("e\tequ\tequ\t; Equates\n");
                if (i == 50) return std::string("five\te\t5\n");  // in the run's piece, late
                if (i >= 100 && i % 10 == 0) return std::string("\tmov\ta,five\n");
                return std::string();
              }),
              0);
  // An EQU defined late in the run's piece, "equ" in a comment behind it.
  expect_same(program(kRoutines, [](int i) {
                if (i == 40) return std::string("ten\tequ\t10\n");
                if (i == 50) return std::string("\tnop\t; not an EQU\n");
                if (i >= 100 && i % 10 == 0) return std::string("\tmov\ta,ten\n");
                return std::string();
              }),
              0);
}

TEST(Pass1InPieces, EveryTextThatDefeatsTheScanForEqu) {
  // The helpers begin behind the run's last line that spells "equ"; each
  // of these lines reads otherwise than its raw text, or spells it where
  // no definition is, and the passes must still come out as the serial
  // ones (an EQU a helper meets stops its piece).
  const char* lines[] = {
      "ONE\tEQU\t1\n",                            // in capitals
      "two\tEqU\t2\n",                            // mixed case
      "\tnop\t; equates follow\n",                 // in a comment only
      "frequ:\tnop\n",                            // inside a name
      "e\tequ\tequ\nthree\te\t3\n",                // through an EQU text
  };
  for (const char* line : lines) {
    for (int at : {1, 60, kRoutines / 3}) {
      expect_same(program(kRoutines, [at, line](int i) {
                    if (i == at) return std::string(line);
                    if (i > at && i % 50 == 0) return std::string("\tnop\n");
                    return std::string();
                  }),
                  0);
    }
  }
  // A line longer than one read: its second segment is a line of its own
  // (and, all letters x, an error).
  expect_same(one_line_at(40, ("five\tequ\t5 ;" + std::string(130, 'x') + "\n").c_str()), 1);
}

TEST(Pass1InPieces, OrgAndBadOrgInALaterPiece) {
  // An ORG forward in a late piece, then one backwards: BAD ORG ends the
  // reading there, whatever the pieces behind it hold.
  expect_same(one_line_at(kRoutines / 2, "\torg\t0f000h\n"), 0);
  expect_same(program(kRoutines, [](int i) {
                if (i == kRoutines / 2) return std::string("\torg\t10h\n");
                if (i == kRoutines - 3) return std::string("\tmov\ta,@r5\n");
                return std::string();
              }),
              1);
}

}  // namespace
}  // namespace kasm51
