/*
 * Runs whole assemblies and checks what comes out: exit status, console text, diagnostics, the
 * files left behind and the events told to an observer. Most cases go through run_in_memory, which
 * takes a source text and optional arguments. Cases that need a missing, unwritable, failing or
 * standard-stream file fill a MemoryFiles themselves, build an AsmState on it and call
 * run_assembly. Observer cases go through run_observed, which asks for serial passes, and compare
 * the events as one ordered list of strings. One case uses DiskFiles in a temporary directory, to
 * see the system's own error reasons.
 */
#include "run/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/run_observer.h"
#include "harness.h"

namespace kasm51 {
namespace {

using testing::run_in_memory;
using testing::RunResult;

// Console output is mostly compared whole, so a change to the banner must be made here too. The
// banner also precedes a command error, but not the answers to --help and --version.
constexpr const char* kBanner =
    "\n  Kestrin assembler version 02.11 \n\n"
    "kasm51: a two-pass assembler for the 8051 family of microcontrollers\n\n";

// The cut is at the first dot after the last slash: a.b.c gives a.err, not a.b.err, and .x, with
// nothing before its dot, gives just .err. The dot in dir.v2 stays because it belongs to the
// directory part.
TEST(ErrorFileName, CutsTheFileNameAtItsFirstDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"prog.asm", "prog.err"},       {"prog", "prog.err"},
      {"a.b.c", "a.err"},             {".x", ".err"},
      {"../src/prog.asm", "../src/prog.err"}, {"dir.v2/prog", "dir.v2/prog.err"},
      {"dir.v2/p.q.asm", "dir.v2/p.err"},
  };
  for (auto [source, expected] : cases) EXPECT_EQ(error_file_name(source), expected) << source;
}

TEST(Run, WrongNumberOfArgumentsIsACommandErrorWithStatus1) {
  // None, one and four arguments: the counts around the two or three that a run accepts.
  const std::vector<std::vector<std::string>> arg_lists = {
      {}, {"prog.asm"}, {"prog.asm", "a", "b", "c"}};
  for (const auto& args : arg_lists) {
    RunResult r = run_in_memory("nop\n", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, std::string(kBanner) + "command error\n\n");
    // An empty list names no source to store, so there is no file at all. In the other cases the
    // source being alone shows that the count is checked before an output is created.
    EXPECT_EQ(r.files.size(), args.empty() ? 0u : 1u);  // only the source
  }
}

TEST(Run, HelpAndVersionAloneAnswerAndCreateNoFile) {
  RunResult help = run_in_memory("nop\n", {"--help"});
  EXPECT_EQ(help.status, 0);
  // Position 0 means that nothing comes before the usage text, not even the banner.
  EXPECT_EQ(help.console.find("Usage: kasm51 SOURCE LISTING [OBJECT]\n"), 0u) << help.console;
  RunResult version = run_in_memory("nop\n", {"--version"});
  EXPECT_EQ(version.status, 0);
  // The macro must expand to a string literal, since it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(version.console, "kasm51 " KASM51_PROJECT_VERSION "\n");
  for (const RunResult& r : {help, version}) {
    EXPECT_EQ(r.diag, "");
    EXPECT_EQ(r.files.size(), 1u);  // only the source
  }
  // Beside other arguments they are no options.
  RunResult r = run_in_memory("nop\n", {"--help", "a", "b", "c"});
  // Four arguments, so the count decides and --help is taken for a file name like the rest.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, std::string(kBanner) + "command error\n\n");
  // The hint goes to the diagnostics stream, while "command error" goes to the console.
  EXPECT_EQ(r.diag, "Usage: kasm51 SOURCE LISTING [OBJECT] (kasm51 --help tells more)\n");
}

TEST(Run, AMissingSourceLeavesNoFilesBehind) {
  // Built by hand because the file set has to start empty: a file found in it afterwards can only
  // have come from the run.
  MemoryFiles files;
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream in;
  AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
  EXPECT_EQ(run_assembly(s, {"nosuch.asm", "x.lst", "x.obj"}), 1);
  EXPECT_EQ(diag.str(), "kasm51: cannot open source file 'nosuch.asm': No such file or directory\n");
  EXPECT_TRUE(files.contents.empty());
  // The banner is already out when the source fails to open, and no pass heading follows it.
  EXPECT_EQ(console.str(), kBanner);
}

TEST(Run, RefusesToWriteOverTheSource) {
  const std::vector<std::vector<std::string>> arg_lists = {
      {"prog.err", "out.lst"},                  // the error file of prog.err is prog.err
      {"prog.asm", "prog.asm"},                 // the listing
      {"prog.asm", "prog.lst", "prog.asm"},     // the object file
  };
  for (const auto& args : arg_lists) {
    RunResult r = run_in_memory("nop\n", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.diag.find("is the source file; refusing to overwrite it"), std::string::npos);
    // ASSERT, not EXPECT: the next line dereferences begin(), which is undefined on an empty map.
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files.begin()->second, "nop\n");
  }
}

TEST(Run, AnOutputThatCannotBeCreatedEndsTheRunBeforeAnyPass) {
  // The listing is made last: the old object and error files stay as they were.
  MemoryFiles files;
  files.contents["p.asm"] = "nop\n";
  files.contents["p.obj"] = "OLD";
  files.contents["p.err"] = "OLD";
  // Makes creating p.lst fail with this reason, which must then appear word for word in the
  // diagnostics.
  files.unwritable["p.lst"] = "Permission denied";
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream in;
  AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
  EXPECT_EQ(run_assembly(s, {"p.asm", "p.lst", "p.obj"}), 1);
  EXPECT_EQ(diag.str(), "kasm51: cannot create listing file 'p.lst': Permission denied\n");
  EXPECT_EQ(console.str(), kBanner);
  // "OLD" would be gone if either file had been emptied before the listing turned out to be
  // impossible to create.
  EXPECT_EQ(files.contents["p.obj"], "OLD");
  EXPECT_EQ(files.contents["p.err"], "OLD");
}

// A write that fails is told with the file and the reason, before the
// summary when it is found there, and no printer question follows.
TEST(Run, AFailedWriteNamesTheFileAndEndsTheRunBeforeTheSummary) {
  // The letter after "p." tells the cases apart below: 'o' for the object file, 'e' for the error
  // file, 'l' for the listing.
  for (const char* name : {"p.obj", "p.err", "p.lst"}) {
    MemoryFiles files;
    // The error file is written to only when there is an error.
    files.contents["p.asm"] = name[2] == 'e' ? "nop\nxyz\n" : "nop\n";
    files.failing[name] = "No space left on device";
    MemoryPrinter printer;
    std::ostringstream console, diag;
    // A "y" stands ready, so if the printer question were asked it would be answered and something
    // printed. The empty printer at the end therefore shows that it was not.
    std::istringstream in("y");
    AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
    EXPECT_EQ(run_assembly(s, {"p.asm", "p.lst", "p.obj"}), 1) << name;
    const std::string what = name[2] == 'o' ? "object" : name[2] == 'e' ? "error" : "listing";
    EXPECT_EQ(diag.str(), "kasm51: cannot write the " + what + " file '" + name +
                              "': No space left on device\n");
    // The object file takes its header at the start of pass 2, the error
    // file its line at once: both fail before the summary. The listing of
    // a short program is written only after it, and fails at its close.
    const std::string pass1 = "kestrin assembler pass 1\n\n";
    if (name[2] == 'o') {
      EXPECT_EQ(console.str(), kBanner + pass1 + "kestrin assembler pass 2\n\n");
    } else if (name[2] == 'e') {
      EXPECT_EQ(console.str(), kBanner + pass1 + "   2:  bad operation\n");
    }
    EXPECT_EQ(console.str().find("output > PRN"), std::string::npos) << name;
    EXPECT_TRUE(printer.printed.empty()) << name;
  }
}

// The standard output or error as an output: refused before any file is made.
TEST(Run, RefusesAnOutputThatIsTheStandardOutputOrError) {
  // 1 and 2 are the descriptor numbers of standard output and standard error.
  for (int stream : {1, 2}) {
    MemoryFiles files;
    files.contents["p.asm"] = "nop\n";
    files.contents["p.lst"] = "OLD";
    files.standard["std.obj"] = stream;
    MemoryPrinter printer;
    std::ostringstream console, diag;
    std::istringstream in;
    AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
    EXPECT_EQ(run_assembly(s, {"p.asm", "p.lst", "std.obj"}), 1);
    EXPECT_EQ(diag.str(), std::string("kasm51: the object file 'std.obj' is the ") +
                              (stream == 1 ? "standard output" : "standard error") +
                              "; refusing to write it\n");
    // Just the source and the old listing: neither p.err nor std.obj was made on the way to the
    // refusal.
    EXPECT_EQ(files.contents.size(), 2u);
    EXPECT_EQ(files.contents["p.lst"], "OLD");
  }
}

// The real file system: a directory as the source, an unwritable output.
TEST(Run, DiskFilesReportTheSystemsReason) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("kasm51_run_test_" + std::to_string(::getpid()));
  // Makes src.asm itself a directory, along with its parent, so that opening it as a source fails
  // with "Is a directory".
  fs::create_directories(dir / "src.asm");
  DiskFiles files;
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream in;
  {
    AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
    std::string src = (dir / "src.asm").string();
    EXPECT_EQ(run_assembly(s, {src, (dir / "x.lst").string()}), 1);
    EXPECT_EQ(diag.str(), "kasm51: cannot open source file '" + src + "': Is a directory\n");
    EXPECT_FALSE(fs::exists(dir / "x.lst"));
    EXPECT_FALSE(fs::exists(dir / "src.err"));
  }
  {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the run reads it.
    std::ofstream(dir / "ok.asm") << "nop\n";
    AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
    // Both blocks share diag, so the first one's message has to be dropped before the second is
    // compared.
    diag.str("");
    // The directory "missing" is never created, so the listing's parent does not exist.
    std::string lst = (dir / "missing" / "x.lst").string();
    EXPECT_EQ(run_assembly(s, {(dir / "ok.asm").string(), lst}), 1);
    EXPECT_EQ(diag.str(), "kasm51: cannot create listing file '" + lst + "': No such file or directory\n");
  }
  // The checks above are EXPECTs, which do not leave the test, so a failed one still lets this
  // clean up.
  fs::remove_all(dir);
}

TEST(Run, ErrorsInPassOneEndTheRunAfterTheSummary) {
  RunResult r = run_in_memory("nop\nxyz\n; note\n  nop 1,2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, std::string(kBanner) +
                           "kestrin assembler pass 1\n\n"
                           "   2:  bad operation\n"
                           "  errors     1\n");
  // The error file holds the message without the count. The listing and object files exist but
  // stay empty, as pass 2 never starts.
  EXPECT_EQ(r.file("prog.err"), "   2:  bad operation\n");
  EXPECT_EQ(r.file("prog.lst"), "");
  EXPECT_EQ(r.file("prog.obj"), "");
}

TEST(Run, LongLinesAreNumberedPieceByPiece) {
  // 200 characters: a statement, blanks, then a bad one in the second piece.
  std::string line = "nop" + std::string(116, ' ') + "bad" + std::string(78, ' ');
  ASSERT_EQ(line.size(), 200u);
  RunResult r = run_in_memory(line + "\n" + "alsobad\n");
  EXPECT_EQ(r.file("prog.err"), "   2:  bad operation\n   3:  bad operation\n");
}

TEST(Run, LineNumbersAndErrorCountsPastFiveDigits) {
  std::string source;
  // 40000 is above 32767, so a line number or an error count held in 16 signed bits would come out
  // wrong here.
  for (int i = 0; i < 40000; ++i) source += "bad\n";
  RunResult r = run_in_memory(source);
  EXPECT_EQ(r.status, 1);
  const std::string& errors = r.file("prog.err");
  // Numbers are padded to four places and grow beyond that. The first message is thus 4 + 17 = 21
  // characters long, and the last, with five digits, 22.
  EXPECT_EQ(errors.substr(0, 21), "   1:  bad operation\n");
  EXPECT_NE(errors.find("\n9999:  bad operation\n10000:  bad operation\n"), std::string::npos);
  EXPECT_EQ(errors.substr(errors.size() - 22), "40000:  bad operation\n");
  EXPECT_NE(r.console.find("  errors  40000\n"), std::string::npos);
}

// Two uses of one missing name give one message and count as one error. The message carries the
// name in upper case and no line number, since it comes from the summary and not from a line.
TEST(Run, UndefinedNamesAreReportedByTheSummary) {
  RunResult r = run_in_memory("ljmp loop2\nljmp loop2\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.file("prog.err"), "undefined identification : LOOP2\n");
  EXPECT_NE(r.console.find("undefined identification : LOOP2\n  errors     1\n"), std::string::npos);
  EXPECT_EQ(r.console.find("pass 2"), std::string::npos);
}

TEST(Run, AnEquUsedAboveItsDefinitionFailsInPassOne) {
  RunResult r = run_in_memory("mov a,ten\nten equ #10\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.file("prog.err"), "undefined identification : TEN\n");
}

// The first definition passes without a message; the second is the one reported, with its own line
// number.
TEST(Run, ARepeatedLabelIsReportedAtItsSecondDefinition) {
  RunResult r = run_in_memory("here: nop\nhere: nop\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.file("prog.err"), "   2:  identification defind repeated\n");
}

TEST(Run, ForwardReferencesResolveInPassTwo) {
  RunResult r = run_in_memory("ljmp later\nval data 30h\nlater: mov a,val\nend\n");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("kestrin assembler pass 2\n\n"
                           "    LATER      3\n"
                           "    VAL     30\n"
                           "  no error  \n"),
            std::string::npos)
      << r.console;
  // LJMP takes three bytes, so LATER is 3 and pass 2 puts 0003 after the opcode 02. E530 is MOV
  // A,30h, with the value of VAL. The DATA line adds no code, which leaves five bytes in all.
  EXPECT_EQ(r.file("prog.obj"), "00000005" "020003" "E530");
}

// After the NOP at 100h the next address is 101h, so ORG 50h would go backwards. The run stops on
// the spot: no summary, and the message appears on the console but not in the error file.
TEST(Run, BadOrgEndsTheRunWithStatus1AndEmptyOutputs) {
  RunResult r = run_in_memory("org 100h\nnop\norg 50h\nnop\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, std::string(kBanner) + "kestrin assembler pass 1\n\n   3: BAD ORG\n\n");
  EXPECT_EQ(r.file("prog.obj"), "");
  EXPECT_EQ(r.file("prog.lst"), "");
  EXPECT_EQ(r.file("prog.err"), "");
}

// Records what a run hands to an observer.
struct Recorder : RunObserver {
  // Events are flattened to strings so that one comparison checks their content, their number and
  // their order.
  std::vector<std::string> events;
  void on_error(int32_t line, int16_t code, uint16_t pass) override {
    events.push_back("error " + std::to_string(line) + " " + std::to_string(code) + " pass " +
                     std::to_string(pass));
  }
  void on_undefined(std::string_view name) override {
    events.push_back("undefined " + std::string(name));
  }
  void on_record(const LineRecord& r, int32_t line) override {
    events.push_back("record " + std::to_string(line) + " " + std::to_string(r.address) + " " +
                     std::to_string(r.length));
  }
};

// Reports status, console and printed text alone: the files of the result stay empty, so a test
// that uses this must not look into them. The "y" waits for the printer question, which comes when
// a printer is given and the run gets that far.
RunResult run_observed(std::string_view source, Recorder& rec, bool with_printer = true) {
  MemoryFiles files;
  files.contents["prog.asm"] = std::string(source);
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream in("y");
  AsmState s(AsmIo{&console, &in, &diag, &files, with_printer ? &printer : nullptr, &rec});
  RunResult r;
  r.status = run_assembly(s, {"prog.asm", "prog.lst"}, RunOptions{.serial = true});
  r.console = console.str();
  r.printed = printer.printed;
  return r;
}

TEST(RunObserver, HearsEachErrorWithItsLineCodeAndPass) {
  Recorder rec;
  EXPECT_EQ(run_observed("nop\nmov a,\n\nljmp nowhere\nend\n", rec).status, 1);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error 2 5 pass 0", "error 3 4 pass 0",
                                                  "undefined nowhere"}));
}

TEST(RunObserver, HearsEachPass2RecordWithTheLineItCameFrom) {
  Recorder rec;
  // DB queues one record per item, all of line 2.
  EXPECT_EQ(run_observed("org 10h\ndb 1,2\n; note\nnop\n", rec).status, 0);
  // Numbers are decimal: ORG 10h gives address 16, and the DB bytes take 16 and 17. The comment
  // takes no room, so it shares address 18 with the NOP, whose length 1 is its one byte.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"record 1 16 -1", "record 2 16 -2", "record 2 17 -2",
                                                  "record 3 18 -4", "record 4 18 1"}));
}

TEST(RunObserver, WithoutAPrinterNoQuestionIsAsked) {
  Recorder rec;
  RunResult r = run_observed("nop\n", rec, false);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console.find("output > PRN"), std::string::npos) << r.console;
  // The same source with a printer does ask, so the silence above comes from the missing printer
  // and not from the program.
  EXPECT_NE(run_observed("nop\n", rec).console.find("output > PRN or not?(y/n)"), std::string::npos);
}

// Records the names a run meets, pass 1 and pass 2, and BAD ORG.
struct NameRecorder : Recorder {
  // Drops the record events to keep the lists below to names. Errors and undefined names are still
  // recorded by the base.
  void on_record(const LineRecord&, int32_t) override {}
  void on_name(std::string_view name, NameUse use, int32_t line, uint16_t pass) override {
    // Indexed by the value of NameUse, so the strings must stay in the order of its enumerators.
    static constexpr const char* kUses[] = {"label", "data", "equ", "ref", "equ-ref"};
    events.push_back(std::string(kUses[static_cast<int>(use)]) + " " + std::string(name) + " " +
                     std::to_string(line) + " pass " + std::to_string(pass));
  }
  void on_bad_org(int32_t line) override { events.push_back("bad org " + std::to_string(line)); }
};

TEST(RunObserver, HearsEachNameDefinedLookedUpOrReplaced) {
  NameRecorder rec;
  // Built-in names are not told; a label counts its first 8 characters;
  // the line is normalised, EQU names replaced, before its label is
  // defined; the EQU line itself is replaced in pass 2.
  EXPECT_EQ(run_observed("x equ #5\nverylongname: mov a,x\nv data 30h\n"
                         "sjmp verylong\nmov acc,v\n",
                         rec).status,
            0);
  EXPECT_EQ(rec.events, (std::vector<std::string>{
                            "equ x 1 pass 0", "equ-ref x 2 pass 0", "label verylong 2 pass 0",
                            "data v 3 pass 0", "ref verylong 4 pass 0", "ref v 5 pass 0",
                            "equ-ref x 1 pass 1", "equ-ref x 2 pass 1", "label verylong 2 pass 1",
                            "data v 3 pass 1", "ref verylong 4 pass 1", "ref v 5 pass 1"}));
}

TEST(RunObserver, HearsBadOrgWithItsLine) {
  NameRecorder rec;
  EXPECT_EQ(run_observed("org 10h\nnop\norg 5\nnop\n", rec).status, 1);
  // The next address is 11h when ORG 5 comes. BAD ORG has its own callback: no on_error event goes
  // with it.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"bad org 3"}));
}

}  // namespace
}  // namespace kasm51
