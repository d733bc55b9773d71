// The page's Step back and Run back over the session's history: every
// state bytes the page is shown stepping forwards comes back, in the
// reverse order, stepping back (the serial count, external RAM and the
// timers' registers included); Run back stops at the newest passage of a
// breakpoint, at the oldest state or after its slice; the history is
// bounded, kept across turning it on again, and forgotten by a reset.
// (The undo log itself is tested in src/sim/undo_log_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web_run.h"
#include "web_sim.h"

namespace kasm51::web {
namespace {

// Sends "ABCD" at 9600 baud, each letter also stored in internal RAM from
// 30h and in external RAM from 100h, with timer 1 running the baud rate.
constexpr const char* kSender =
    "\torg 0\n"
    "\tmov scon,#50h\n"
    "\tmov tmod,#20h\n"
    "\tmov th1,#0FDh\n"
    "\tsetb tr1\n"
    "\tmov r0,#30h\n"
    "\tmov dptr,#100h\n"
    "\tmov a,#41h\n"
    "loop:\tmov @r0,a\n"
    "\tmovx @dptr,a\n"
    "\tinc r0\n"
    "\tinc dptr\n"
    "\tclr ti\n"
    "\tmov sbuf,a\n"
    "wait:\tjnb ti,wait\n"
    "\tinc a\n"
    "\tcjne a,#45h,loop\n"
    "done:\tsjmp done\n"
    "\tend\n";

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

void load(Loaded& l, const char* source) {
  l.run = assemble(source);
  ASSERT_EQ(l.run.status, 0) << l.run.errors;
  ASSERT_EQ(load_program(l.session, l.run.object), "");
  keep_history(l.session, true);
}

// The state as the page is shown it, with the external RAM the program writes.
std::string seen(const SimSession& s) {
  const auto& x = s.session.state().xram;
  return state_bytes(s) + std::string(x.begin() + 0x100, x.begin() + 0x104);
}

uint16_t pc_of(const SimSession& s) { return s.session.state().pc; }

TEST(WebHistory, StepsBackThroughEveryStateSteppedForwards) {
  Loaded l;
  ASSERT_NO_FATAL_FAILURE(load(l, kSender));
  SimSession& s = l.session;
  std::vector<std::string> states{seen(s)};
  std::string sent;
  // Far enough for two letters to go out, stepped as the page steps.
  while (sent.size() < 2) {
    begin_run(s, {}, false, 1);
    s.session.resume();
    sent += s.session.take_serial();
    states.push_back(seen(s));
    ASSERT_LT(states.size(), 20000u);
  }
  EXPECT_EQ(sent, "AB");
  EXPECT_EQ(history_left(s), states.size() - 1);
  states.pop_back();
  while (!states.empty()) {
    ASSERT_TRUE(step_back(s));
    ASSERT_EQ(seen(s), states.back()) << states.size() - 1 << " instructions from reset";
    EXPECT_EQ(history_left(s), states.size() - 1);
    states.pop_back();
  }
  EXPECT_FALSE(step_back(s));
  // Forwards again, the letters are sent again: the count went back with them.
  begin_run(s, {l.label("DONE")});
  while (s.session.resume() != sim::Stop::kBreakpoint) ASSERT_TRUE(s.session.running());
  EXPECT_EQ(s.session.take_serial(), "ABCD");
}

TEST(WebHistory, RunBackStopsAtTheNewestBreakpointTheOldestStateOrItsSlice) {
  Loaded l;
  ASSERT_NO_FATAL_FAILURE(load(l, kSender));
  SimSession& s = l.session;
  const std::string at_reset = seen(s);
  const uint16_t loop = l.label("LOOP");
  // The state each time the PC was at LOOP, run in slices as the worker runs.
  std::vector<std::string> at_loop;
  begin_run(s, {loop});
  for (;;) {
    const sim::Stop stop = s.session.resume(sim::Slice{97, 0});
    if (stop == sim::Stop::kBreakpoint) {
      at_loop.push_back(seen(s));
      begin_run(s, {loop});
    }
    if (pc_of(s) == l.label("DONE")) break;
  }
  ASSERT_EQ(at_loop.size(), 4u);
  const uint64_t instructions = s.session.state().instructions;
  EXPECT_EQ(history_left(s), instructions);

  // A slice of 10 instructions: then the breakpoints, newest first.
  EXPECT_EQ(run_back(s, {loop}, 10), sim::BackStop::kSteps);
  EXPECT_EQ(history_left(s), instructions - 10);
  for (auto it = at_loop.rbegin(); it != at_loop.rend(); ++it) {
    EXPECT_EQ(run_back(s, {loop}), sim::BackStop::kBreakpoint);
    EXPECT_EQ(seen(s), *it);
  }
  // None left before the first passage: back to the state at reset.
  EXPECT_EQ(run_back(s, {loop}), sim::BackStop::kOldest);
  EXPECT_EQ(seen(s), at_reset);
  EXPECT_EQ(history_left(s), 0u);
  EXPECT_EQ(run_back(s, {}), sim::BackStop::kOldest);
}

TEST(WebHistory, KeptOnceOnForgottenOffOrByAReset) {
  Loaded l;
  ASSERT_NO_FATAL_FAILURE(load(l, kSender));
  SimSession& s = l.session;
  begin_run(s, {}, false, 5);
  s.session.resume();
  EXPECT_EQ(history_left(s), 5u);
  const std::string five = seen(s);
  keep_history(s, true);  // on again: nothing forgotten
  EXPECT_EQ(history_left(s), 5u);
  keep_history(s, false);
  EXPECT_FALSE(history_kept(s));
  EXPECT_EQ(history_left(s), 0u);
  EXPECT_FALSE(step_back(s));
  EXPECT_EQ(run_back(s, {}), sim::BackStop::kOldest);
  EXPECT_EQ(seen(s), five);  // nothing was taken back
  keep_history(s, true);
  begin_run(s, {}, false, 3);
  s.session.resume();
  EXPECT_EQ(history_left(s), 3u);
  s.session.reset();
  EXPECT_TRUE(history_kept(s));
  EXPECT_EQ(history_left(s), 0u);
}

TEST(WebHistory, AValueTypedByHandGoesBackWithTheInstructionBeforeIt) {
  Loaded l;
  ASSERT_NO_FATAL_FAILURE(load(l, kSender));
  SimSession& s = l.session;
  std::string out;
  // At reset nothing is recorded yet: the value typed stays.
  ASSERT_TRUE(write(s, "", 0x50, "12h", out));
  EXPECT_FALSE(step_back(s));
  EXPECT_EQ(s.session.state().iram[0x50], 0x12);
  begin_run(s, {}, false, 2);
  s.session.resume();
  ASSERT_TRUE(step_back(s));
  const std::string one = seen(s);
  begin_run(s, {}, false, 1);
  s.session.resume();
  ASSERT_TRUE(write(s, "a", 0, "77h", out));
  ASSERT_TRUE(write(s, "", 0x51, "34h", out));
  EXPECT_EQ(history_left(s), 2u);
  ASSERT_TRUE(step_back(s));
  EXPECT_EQ(seen(s), one);
  EXPECT_EQ(s.session.state().iram[0x51], 0);
  EXPECT_EQ(s.session.state().iram[0x50], 0x12);
}

TEST(WebHistory, HoldsAtLeastAMillionInstructionsInItsBound) {
  Loaded l;
  ASSERT_NO_FATAL_FAILURE(load(l, "\torg 0\nloop:\tinc 30h\n\tmov a,30h\n\tmovx @dptr,a\n\tinc dptr\n\tsjmp loop\n\tend\n"));
  SimSession& s = l.session;
  constexpr uint64_t kRun = 3000000;
  begin_run(s, {}, false, kRun);
  do s.session.resume(sim::Slice{250000, 0});
  while (s.session.running());
  ASSERT_EQ(s.session.state().instructions, kRun);
  const uint64_t left = history_left(s);
  EXPECT_GT(left, 1000000u);
  EXPECT_LE(s.session.history()->held(), kHistoryBytes);
  // The newest are all there: back as far as it reaches.
  EXPECT_EQ(run_back(s, {}), sim::BackStop::kOldest);
  EXPECT_EQ(s.session.state().instructions, kRun - left);
}

}  // namespace
}  // namespace kasm51::web
