// The request and its result: the command line's bytes, and the facts.
#include "run/assemble.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/asm_state.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/printer.h"
#include "run/run.h"

namespace kasm51 {
namespace {

// What the command line writes for these arguments, in memory.
struct CommandLine {
  int status = 0;
  std::string console, diag, printed;
  MemoryFiles files;

  CommandLine(std::string_view source, const std::vector<std::string>& args, std::string_view input,
              const RunOptions& options = RunOptions{}) {
    files.contents[args[0]] = std::string(source);
    MemoryPrinter printer;
    std::ostringstream out, err;
    std::istringstream in{std::string(input)};
    {
      AsmState s(AsmIo{&out, &in, &err, &files, &printer});
      status = run_assembly(s, args, options);
    }
    console = out.str();
    diag = err.str();
    printed = printer.printed;
  }
  std::string file(const std::string& name) const {
    auto it = files.contents.find(name);
    return it == files.contents.end() ? std::string() : it->second;
  }
};

AssembleRequest request_for(std::string_view source, std::string answer = "n") {
  AssembleRequest r;
  r.source = source;
  r.answer = std::move(answer);
  return r;
}

void expect_same_as_command_line(const AssembleRequest& request) {
  std::vector<std::string> args{request.source_name, request.listing_name};
  if (request.object_name) args.push_back(*request.object_name);
  const CommandLine cli(request.source, args, request.answer);
  const AssemblyResult r = assemble(request);
  EXPECT_EQ(r.status, cli.status);
  EXPECT_EQ(r.console, cli.console);
  EXPECT_EQ(r.diag, cli.diag);
  EXPECT_EQ(r.printed, cli.printed);
  // The command line's files hold the source too.
  const bool made = cli.files.contents.size() > 1;
  EXPECT_EQ(r.outputs_made, made);
  if (!made) return;
  EXPECT_EQ(r.listing, cli.file(request.listing_name));
  EXPECT_EQ(r.errors, cli.file(error_file_name(request.source_name)));
  EXPECT_EQ(r.object, request.object_name ? cli.file(*request.object_name) : "");
}

TEST(Assemble, WritesWhatTheCommandLineWrites) {
  const std::string sources[] = {
      "org 100h\nstart: mov a,#1\n db 1,2,3\n sjmp start\nval data 30h\n end\n",
      " mov a,#300\n foo\n end\n",           // errors in pass 1
      " sjmp far\n org 400h\nfar: nop\n end\n",  // an error in pass 2
      " ljmp nowhere\n end\n",                // an undefined name
      " org 10h\n nop\n org 5\n nop\n end\n",  // BAD ORG
      " nop\n",                               // no END
      "",
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    for (const char* answer : {"n", "y", ""}) {
      AssembleRequest request = request_for(source, answer);
      expect_same_as_command_line(request);
      request.facts = true;  // hearing the facts changes no byte
      expect_same_as_command_line(request);
    }
  }
}

TEST(Assemble, NamesAsTheCommandLineGivesThem) {
  AssembleRequest request = request_for(" nop\n end\n");
  request.source_name = "dir.v2/demo.a51";
  request.listing_name = "demo.lst";
  request.object_name.reset();
  expect_same_as_command_line(request);
  const AssemblyResult r = assemble(request);
  EXPECT_TRUE(r.outputs_made);
  EXPECT_EQ(r.object, "");
  EXPECT_FALSE(r.image_read);

  // Outputs that are one file are refused, as on the command line.
  request.listing_name = "dir.v2/demo.err";
  expect_same_as_command_line(request);
  const AssemblyResult refused = assemble(request);
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(refused.outputs_made);
  request.listing_name = request.source_name;
  expect_same_as_command_line(request);
  EXPECT_FALSE(assemble(request).outputs_made);
}

TEST(Assemble, NoPrinterAsksNothing) {
  AssembleRequest request = request_for(" nop\n end\n", "y");
  request.printer = false;
  const AssemblyResult r = assemble(request);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console.find("output > PRN"), std::string::npos);
  EXPECT_EQ(r.printed, "");
  EXPECT_NE(assemble(request_for(" nop\n end\n", "y")).printed, "");
}

TEST(Assemble, OutputsNotKeptChangeNoFact) {
  AssembleRequest request = request_for(" nop\nx: sjmp x\n db 1,2\n foo\n end\n");
  request.facts = true;
  request.printer = false;
  const AssemblyResult kept = assemble(request);
  request.keep_outputs = false;
  const AssemblyResult dropped = assemble(request);
  EXPECT_TRUE(dropped.outputs_made);
  EXPECT_EQ(dropped.listing + dropped.errors + dropped.object, "");
  EXPECT_NE(kept.errors, "");
  EXPECT_EQ(dropped.status, kept.status);
  EXPECT_EQ(dropped.console, kept.console);
  ASSERT_EQ(dropped.diagnostics.size(), kept.diagnostics.size());
  ASSERT_EQ(dropped.names.size(), kept.names.size());
  ASSERT_EQ(dropped.records.size(), kept.records.size());
}

TEST(Assemble, TheImageAsKasm51HexReadsIt) {
  const AssemblyResult r = assemble(request_for(" org 2\n nop\n ds 2\n db 7\n ds 3\n end\n"));
  ASSERT_TRUE(r.image_read);
  EXPECT_EQ(r.image.start, 2);
  EXPECT_EQ(r.image.end, 9);
  EXPECT_EQ(r.image.bytes, (std::vector<uint8_t>{0, 0, 0, 7, 0, 0, 0}));  // DS at the end: zero bytes
  const auto segments = r.segments();
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].address, 2);
  EXPECT_EQ(segments[0].bytes, r.image.bytes);

  const AssemblyResult failed = assemble(request_for(" foo\n end\n"));
  EXPECT_FALSE(failed.image_read);
  EXPECT_EQ(failed.image_fault.offset, 0u);
  EXPECT_NE(failed.image_fault.message, "");
}

TEST(Assemble, PiecesGiveTheSerialBytes) {
  std::string source = " org 0\n";
  for (int i = 0; i < 3000; ++i) {
    source += 'l';
    source += std::to_string(i);
    source += ": mov a,#";
    source += std::to_string(i % 256);
    source += '\n';
  }
  source += " end\n";
  AssembleRequest request = request_for(source);
  request.options.piece_lines = 16;
  request.options.max_threads = 4;
  PiecesHeld held;
  request.options.held = &held;
  const AssemblyResult pieces = assemble(request);
  request.options.serial = true;
  request.options.held = nullptr;
  const AssemblyResult serial = assemble(request);
  EXPECT_EQ(pieces.status, 0);
  EXPECT_EQ(pieces.console, serial.console);
  EXPECT_EQ(pieces.listing, serial.listing);
  EXPECT_EQ(pieces.object, serial.object);
#if KASM51_THREADS
  EXPECT_GT(held.pass2, 1u);
#endif
}

AssemblyResult facts_of(std::string_view source) {
  AssembleRequest request = request_for(source);
  request.facts = true;
  return assemble(request);
}

TEST(Assemble, RecordsWithTheirListingLines) {
  // Line 2 is longer than a read: a NOP and a comment, the segments 2 and
  // 3 of one line, written on one listing line.
  const std::string long_line = " nop" + std::string(115, ' ') + ";tail";
  const AssemblyResult r = facts_of("org 10h\n" + long_line + "\n db 1,2\n nop\n end\n");
  ASSERT_EQ(r.status, 0) << r.console;
  struct Want {
    int32_t line_number, listing_line;
    uint16_t address;
    uint8_t bytes;
  };
  const Want want[] = {{1, 0, 0x10, 0}, {2, 1, 0x10, 1}, {3, 1, 0x11, 0}, {4, 2, 0x11, 1},
                       {4, 3, 0x12, 1}, {5, 4, 0x13, 1}, {6, 5, 0x14, 0}};
  ASSERT_EQ(r.records.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.records[i].line_number, want[i].line_number);
    EXPECT_EQ(r.records[i].listing_line, want[i].listing_line);
    EXPECT_EQ(r.records[i].address, want[i].address);
    EXPECT_EQ(r.records[i].bytes(), want[i].bytes);
  }
  EXPECT_EQ(r.records[4].code, 2);
  EXPECT_EQ(r.records[4].length, length::kByte);
}

TEST(Assemble, RecordsNeverWrittenHaveNoListingLine) {
  const AssemblyResult r = facts_of(" nop\n sjmp far\n org 400h\nfar: nop\n end\n");
  ASSERT_EQ(r.status, 1);
  ASSERT_FALSE(r.records.empty());
  for (const RecordFact& rec : r.records) EXPECT_EQ(rec.listing_line, -1);
}

TEST(Assemble, DiagnosticsWithTheNameAtFault) {
  const AssemblyResult r = facts_of(" nop\n mov a,nowhere\n foo\n end\n");
  ASSERT_EQ(r.status, 1);
  ASSERT_EQ(r.diagnostics.size(), 1u);  // pass 1: foo
  EXPECT_EQ(r.diagnostics[0].line_number, 3);
  EXPECT_EQ(r.diagnostics[0].code, err::kBadOperation);
  EXPECT_EQ(r.diagnostics[0].name, -1);
  ASSERT_EQ(r.undefined, std::vector<std::string>{"nowhere"});

  const AssemblyResult jump = facts_of(" sjmp   far\n org 400h\nfar: nop\n end\n");
  ASSERT_EQ(jump.diagnostics.size(), 1u);
  const DiagnosticFact& d = jump.diagnostics[0];
  EXPECT_EQ(d.line_number, 1);
  EXPECT_EQ(d.pass, 1);
  ASSERT_GE(d.name, 0);
  const NameFact& n = jump.names[static_cast<std::size_t>(d.name)];
  EXPECT_EQ(n.name, "far");
  EXPECT_EQ(n.place.column, 8);
  EXPECT_EQ(n.place.length, 3u);
}

TEST(Assemble, NamesSymbolsAndEqus) {
  const AssemblyResult r = facts_of("ten equ #10\nstart: mov a,ten\nval data 30h\n mov val,a\n sjmp start\n end\n");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_EQ(r.symbols.size(), 2u);
  EXPECT_EQ(r.symbols[0].name, "start");
  EXPECT_TRUE(r.symbols[0].defined);
  EXPECT_EQ(r.symbols[0].kind, NameUse::kLabel);
  ASSERT_GE(r.symbols[0].definition, 0);
  const NameFact& start = r.names[static_cast<std::size_t>(r.symbols[0].definition)];
  EXPECT_EQ(start.line_number, 2);
  EXPECT_EQ(start.place.column, 0);
  EXPECT_EQ(r.symbols[1].name, "val");
  EXPECT_EQ(r.symbols[1].kind, NameUse::kData);
  EXPECT_EQ(r.symbols[1].value, 0x30);
  ASSERT_EQ(r.equs.size(), 1u);
  EXPECT_EQ(r.equs[0].name, "ten");
  EXPECT_EQ(r.equs[0].text, "#10");
  ASSERT_GE(r.equs[0].definition, 0);
  EXPECT_EQ(r.names[static_cast<std::size_t>(r.equs[0].definition)].line_number, 1);
  // The EQU text replaced on line 2, in both passes.
  int replaced = 0;
  for (const NameFact& n : r.names) replaced += n.use == NameUse::kEquRef && n.line_number == 2;
  EXPECT_EQ(replaced, 2);
  EXPECT_FALSE(r.end_missing);
  EXPECT_EQ(r.bad_org_line, 0);
}

TEST(Assemble, BadOrgAndAMissingEnd) {
  const AssemblyResult bad = facts_of(" org 10h\n nop\n org 5\n nop\n end\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.bad_org_line, 3);
  EXPECT_FALSE(bad.end_missing);  // the run stopped before the end
  EXPECT_TRUE(facts_of(" nop\n").end_missing);
  EXPECT_FALSE(facts_of(" nop\n end\n").end_missing);
}

}  // namespace
}  // namespace kasm51
