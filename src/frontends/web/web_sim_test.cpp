// The page's simulator session: a run in slices of any size stops where
// one run stops, in the same state; Step over comes back from a call;
// the state bytes hold the machine's state at their offsets.
#include "web_sim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sim/dump.h"
#include "web_run.h"

namespace kasm51::web {
namespace {

std::string example(const std::string& name) {
  std::ifstream in(std::string(KASM51_SOURCE_DIR) + "/examples/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A session on an assembled source; its labels by name.
struct Loaded {
  SimSession session;
  WebRun run;
  uint16_t label(const std::string& name) const {
    for (const auto& s : run.symbols)
      if (s.name == name) return s.value;
    ADD_FAILURE() << "no label " << name;
    return 0;
  }
};

void load(Loaded& l, const std::string& source) {
  l.run = assemble(source);
  ASSERT_EQ(l.run.status, 0) << l.run.errors;
  ASSERT_EQ(load_program(l.session, l.run.object), "");
}

TEST(WebSim, SlicesOfAnySizeStopWhereOneRunStops) {
  // The examples to their final loop, with a breakpoint on the way that
  // is met many times, and budgets that make slices end on breakpoints.
  const struct {
    const char* file;
    const char* label;
  } cases[] = {{"sort.asm", "DONE"}, {"crc16.asm", "DONE"}, {"timer.asm", "DONE"}, {"bcd.asm", "DONE"},
               {"demo.asm", "ECHO"}};
  for (const auto& c : cases) {
    Loaded one;
    load(one, example(c.file));
    sim::RunLimits limits;
    limits.max_cycles = 2000000;
    limits.breakpoints = {one.label(c.label)};
    sim::run(one.session.machine, limits);
    const std::string want = sim::dump(one.session.machine, 12000000);
    for (const uint64_t budget : {1u, 2u, 3u, 7u, 1000u}) {
      Loaded sliced;
      load(sliced, example(c.file));
      Slice slice;
      slice.breakpoints = limits.breakpoints;
      slice.max_instructions = budget;
      slice.leave_breakpoint = true;
      sim::Stop stop;
      const uint64_t start = sliced.session.machine.cycles;
      while ((stop = run_slice(sliced.session, slice)) == sim::Stop::kSteps) {
        slice.leave_breakpoint = false;
        slice.max_cycles = limits.max_cycles - (sliced.session.machine.cycles - start);
      }
      EXPECT_EQ(sim::dump(sliced.session.machine, 12000000), want) << c.file << " in slices of " << budget;
    }
  }
}

TEST(WebSim, StepOverRunsACallToItsReturnAndGoesOnFromABreakpoint) {
  // A recursive routine: stepping over its own call, the return address
  // is met first on the way out of a deeper call, with SP higher.
  const std::string source =
      "\torg 0\n\tmov sp,#40h\n\tmov r7,#3\n\tlcall down\nback:\tnop\nhere:\tsjmp here\n"
      "down:\tdjnz r7,deeper\n\tret\ndeeper:\tacall down\nafter:\tinc r6\n\tret\n\tend\n";
  Loaded l;
  load(l, source);
  sim::Machine& m = l.session.machine;
  Slice to;
  to.breakpoints = {l.label("DEEPER")};
  to.leave_breakpoint = true;
  ASSERT_EQ(run_slice(l.session, to), sim::Stop::kBreakpoint);
  ASSERT_EQ(m.sfr[sim::sfr::kSp - 0x80], 0x42);
  ASSERT_EQ(call_return(m), l.label("AFTER"));
  Slice over;
  over.return_to = call_return(m);
  over.return_sp = m.sfr[sim::sfr::kSp - 0x80];
  over.leave_breakpoint = true;
  EXPECT_EQ(run_slice(l.session, over), sim::Stop::kBreakpoint);
  EXPECT_EQ(m.pc, l.label("AFTER"));
  EXPECT_EQ(m.sfr[sim::sfr::kSp - 0x80], 0x42);
  EXPECT_EQ(reg(m, 6), 1);  // the deeper call came back through INC R6 once
  EXPECT_EQ(call_return(m), -1);

  // A run from the breakpoint it stopped at goes on.
  Slice run;
  run.breakpoints = {l.label("AFTER")};
  run.leave_breakpoint = true;
  EXPECT_EQ(run_slice(l.session, run), sim::Stop::kHalt);
  EXPECT_EQ(reg(m, 6), 2);
  EXPECT_EQ(m.pc, l.label("HERE"));
}

TEST(WebSim, StateBytesAndTheReset) {
  Loaded l;
  load(l, "\torg 0\n\tljmp start\n\torg 100h\nstart:\tmov a,#3Ch\n\tmov 30h,a\n\tmov dptr,#1234h\n"
          "\tmov p1,#0F0h\n\tsetb rs0\n\tmov r2,#77h\nhere:\tsjmp here\n\tend\n");
  drive_port(l.session, 1, 0x3F);
  Slice run;
  run.max_cycles = 1000;
  run_slice(l.session, run);
  const std::string s = state_bytes(l.session);
  ASSERT_EQ(s.size(), state::kSize);
  auto byte = [&](std::size_t at) { return static_cast<uint8_t>(s[at]); };
  EXPECT_EQ(byte(state::kPc) | byte(state::kPc + 1) << 8, l.label("HERE"));
  EXPECT_EQ(byte(state::kStop), static_cast<uint8_t>(sim::Stop::kHalt));
  EXPECT_EQ(byte(state::kIram + 0x30), 0x3C);
  EXPECT_EQ(byte(state::kIram + 0x0A), 0x77);  // R2 of bank 1
  EXPECT_EQ(byte(state::kSfr + 0xE0 - 0x80), 0x3C);
  EXPECT_EQ(byte(state::kSfr + 0x83 - 0x80), 0x12);
  EXPECT_EQ(byte(state::kSfr + 0x90 - 0x80), 0xF0);  // the latch
  EXPECT_EQ(byte(state::kPins + 1), 0x30);           // latch AND drive
  EXPECT_EQ(byte(state::kDrive + 1), 0x3F);
  EXPECT_EQ(byte(state::kCycles), l.session.machine.cycles);
  EXPECT_EQ(byte(state::kInstructions), l.session.machine.instructions);
  EXPECT_GE(l.session.machine.instructions, 7u);

  // Reset: the program again from 0, the outside drive kept.
  reset_program(l.session);
  EXPECT_EQ(l.session.machine.pc, 0);
  EXPECT_EQ(l.session.machine.code[0x100], 0x74);
  EXPECT_EQ(sim::port_pins(l.session.machine, 1), 0x3F);

  EXPECT_EQ(sfr_names(sim::Chip::k8051).substr(0, 17), "P0 128\nSP 129\nDPL");
  EXPECT_NE(sfr_names(sim::Chip::k8052).find("\nT2CON 200\n"), std::string::npos);
  SimSession bad;
  EXPECT_NE(load_program(bad, "00zz"), "");
}

TEST(WebSim, TheSerialOutputTakenIsDroppedAndStillCounted) {
  // A program that sends without end: what the page has taken does not
  // stay in the machine, and the count of bytes sent goes on.
  Loaded l;
  load(l, "\tmov scon,#42h\n\tmov th1,#0FFh\n\tmov tmod,#20h\n\tsetb tr1\n"
          "again:\tjnb ti,again\n\tclr ti\n\tinc a\n\tmov sbuf,a\n\tsjmp again\n\tend\n");
  Slice slice;
  slice.max_cycles = 100000;
  std::string seen;
  for (int i = 0; i < 20; ++i) {
    run_slice(l.session, slice);
    EXPECT_LE(l.session.machine.serial_out.size(), 400u);  // a slice's worth at most
    seen += take_serial(l.session);
    EXPECT_TRUE(l.session.machine.serial_out.empty());
  }
  ASSERT_GT(seen.size(), 2000u);
  for (std::size_t i = 1; i < seen.size(); ++i)
    ASSERT_EQ(static_cast<uint8_t>(seen[i]), static_cast<uint8_t>(seen[i - 1] + 1)) << "byte " << i;
  const std::string s = state_bytes(l.session);
  uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<uint8_t>(s[state::kSerialOut + static_cast<std::size_t>(i)]);
  EXPECT_EQ(count, seen.size());
  reset_program(l.session);
  EXPECT_EQ(state_bytes(l.session)[state::kSerialOut], 0);
}

}  // namespace
}  // namespace kasm51::web
