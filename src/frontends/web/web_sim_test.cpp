// The page's machine: simulate checks its options as kasm51-sim does and
// runs, in slices, as kasm51-sim runs; the state bytes hold the machine's
// state at their offsets. (The session's slices, Step over and serial
// bytes are tested in src/sim/session_test.cpp.)
#include "web_sim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sim/dump.h"
#include "tools/sim_command.h"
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

// A whole run of simulate in slices, as the worker drives it.
sim::Stop finish(SimSession& s, uint64_t slice) {
  sim::Stop stop;
  do stop = s.session.resume(sim::Slice{slice, 0});
  while (s.session.running());
  return stop;
}

TEST(WebSim, SimulateChecksItsOptionsAndRunsAsTheCommandRuns) {
  // The examples as kasm51-sim --dump runs them, with stops by label and
  // by number, pins, the chip, and the default bound.
  const struct {
    const char* file;
    const char* options;
    std::vector<std::string> args;
  } cases[] = {
      {"sort.asm", "until done\n", {"--until", "done"}},
      {"sort.asm", "steps 777\n", {"--steps", "777"}},
      {"sort.asm", "breakpoint done\nbreakpoint 30h\n", {"--break", "done", "--break", "30h"}},
      {"timer.asm", "until DONE\nchip 8052\n", {"--until", "DONE", "--chip", "8052"}},
      {"demo.asm", "cycles 300000\npin P3.2=0\npin P0=0Fh\n", {"--cycles", "300000", "--pin", "P3.2=0", "--port", "P0=0Fh"}},
      {"crc16.asm", "", {}},
  };
  for (const auto& c : cases) {
    SimSession s;
    ASSERT_EQ(start_simulation(s, example(c.file), c.options), "") << c.file;
    finish(s, 997);
    std::vector<std::string> args = {std::string(KASM51_SOURCE_DIR) + "/examples/" + c.file, "--dump"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    std::istringstream in;
    run_sim_command(args, out, err, in);
    const std::string dump = out.str();
    EXPECT_EQ(sim::dump(s.session.state(), 12000000), dump.substr(dump.find("stop: "))) << c.file << " " << c.options;
  }
  // Faults: the source's errors as kasm51 prints them, the option at fault.
  const std::string loop = "\torg 0\n\tnop\nlongname:\tsjmp longname\n\tend\n";
  const struct {
    std::string source, options, message;
  } faults[] = {
      {"\tfoo\n\tend\n", "", "bad operation"},
      {loop, "step 5\n", "unknown option 'step'"},
      {loop, "steps 0\n", "steps: '0' is no whole number above 0"},
      {loop, "steps 1.5\n", "steps: '1.5' is no whole number above 0"},
      {loop, "until nowhere\n", "until: no label 'nowhere' in the program"},
      {loop, "breakpoint 10000h\n", "breakpoint: bad address '10000h'"},
      {loop, "pin P3.9=0\n", "pin: 'P3.9=0' is no port"},
      {loop, "chip 8031\n", "chip: '8031' is no chip"},
  };
  for (const auto& f : faults) {
    SimSession s;
    EXPECT_NE(start_simulation(s, f.source, f.options).find(f.message), std::string::npos) << f.options;
  }
  // Labels under their first 8 characters, as the assembler keeps them.
  SimSession s;
  ASSERT_EQ(start_simulation(s, loop, "until LONGNAME123\n"), "");
  EXPECT_EQ(finish(s, 1000), sim::Stop::kBreakpoint);
  EXPECT_EQ(s.session.state().pc, 1);
  // Without steps or cycles: the default bound.
  SimSession bound;
  ASSERT_EQ(start_simulation(bound, "\torg 0\nloop:\tinc a\n\tsjmp loop\n\tend\n", ""), "");
  EXPECT_EQ(finish(bound, 1000000), sim::Stop::kCycles);
  EXPECT_EQ(bound.session.state().cycles, kDefaultCycleBound + 0);
  // The chip chosen decides the names the source knows: timer 2's on the
  // 8052 only.
  const char* timer2 = "\torg 0\n\tmov t2con,#4\nhere:\tsjmp here\n\tend\n";
  SimSession on_8052, on_8051;
  EXPECT_EQ(start_simulation(on_8052, timer2, "steps 2\nchip 8052\n"), "");
  EXPECT_NE(start_simulation(on_8051, timer2, "steps 2\n"), "");
}

TEST(WebSim, StateBytesAndTheReset) {
  Loaded l;
  load(l, "\torg 0\n\tljmp start\n\torg 100h\nstart:\tmov a,#3Ch\n\tmov 30h,a\n\tmov dptr,#1234h\n"
          "\tmov p1,#0F0h\n\tsetb rs0\n\tmov r2,#77h\nhere:\tsjmp here\n\tend\n");
  l.session.session.drive_port(1, 0x3F);
  sim::RunRequest run;
  run.cycles = 1000;
  l.session.session.run(run);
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
  EXPECT_EQ(byte(state::kCycles), l.session.session.state().cycles);
  EXPECT_EQ(byte(state::kInstructions), l.session.session.state().instructions);
  EXPECT_GE(l.session.session.state().instructions, 7u);

  // Reset: the program again from 0, the outside drive kept.
  l.session.session.reset();
  EXPECT_EQ(l.session.session.state().pc, 0);
  EXPECT_EQ(l.session.session.state().code[0x100], 0x74);
  EXPECT_EQ(sim::port_pins(l.session.session.state(), 1), 0x3F);

  EXPECT_EQ(sfr_names(sim::Chip::k8051).substr(0, 17), "P0 128\nSP 129\nDPL");
  EXPECT_NE(sfr_names(sim::Chip::k8052).find("\nT2CON 200\n"), std::string::npos);
  SimSession bad;
  EXPECT_NE(load_program(bad, "00zz"), "");
}

}  // namespace
}  // namespace kasm51::web

namespace kasm51::web {
namespace {

TEST(WebSim, ExpressionsSeeTheMachineAndThePagesNames) {
  Loaded l;
  load(l, "count data 30h\n org 0\nstart: mov count, #3\n mov a, #5\nhere: sjmp here\n");
  std::string symbols;
  for (const auto& s : l.run.symbols)
    symbols += s.name + '\t' + std::to_string(s.value) + '\t' + (s.label ? "1" : "0") + '\n';
  set_names(l.session, symbols + "bad row\n\t1\t1\nX\t99999\t1\n");
  begin_run(l.session, {}, false, 2);
  finish(l.session, 100);
  std::string out;
  EXPECT_TRUE(evaluate(l.session, "count + 1", false, out));
  EXPECT_EQ(out, "4");
  EXPECT_TRUE(evaluate(l.session, "a == 5 && here == 5", false, out));
  EXPECT_EQ(out, "1");
  EXPECT_FALSE(evaluate(l.session, "x", false, out));
  EXPECT_FALSE(evaluate(l.session, "count = 7", false, out));
  EXPECT_EQ(l.session.session.state().iram[0x30], 3);
  EXPECT_TRUE(evaluate(l.session, "count = 7", true, out));
  EXPECT_EQ(out, "7");
  EXPECT_EQ(l.session.session.state().iram[0x30], 7);
  EXPECT_TRUE(write(l.session, "r2", 0, "0101b + count", out));
  EXPECT_EQ(out, "12");
  EXPECT_EQ(l.session.session.state().iram[2], 12);
  EXPECT_TRUE(write(l.session, "", 0x40, "0FFh", out));
  EXPECT_EQ(l.session.session.state().iram[0x40], 0xFF);
  EXPECT_TRUE(write(l.session, "cy", 0, "1", out));
  EXPECT_EQ(l.session.session.state().sfr[0xD0 - 0x80] & 0x80, 0x80);
  EXPECT_FALSE(write(l.session, "a", 0, "256", out));
  EXPECT_FALSE(write(l.session, "a + 1", 0, "2", out));
  EXPECT_TRUE(write(l.session, "", 0xF0, "9", out));
  EXPECT_EQ(l.session.session.state().sfr[0xF0 - 0x80], 9);
  EXPECT_FALSE(write(l.session, "", 0x100, "2", out));
  EXPECT_EQ(disassembly(l.session, 4, 2), "0\t75 30 03\tMOV 30h,#03h\tSTART\n3\t74 05\tMOV A,#05h\t\n");
  EXPECT_EQ(disassembly(l.session, 5, 2), "5\t80 FE\tSJMP 0005h\tHERE\n7\tFF\tMOV R7,A\t\n");
  EXPECT_FALSE(evaluate(l.session, "nothing + 1", false, out));
  EXPECT_NE(out.find("nothing"), std::string::npos) << out;
}

}  // namespace
}  // namespace kasm51::web
