// The session: run() over N instructions equals N step() calls; a run
// cut into slices of any size ends where the run in one piece ends; a
// breakpoint at the resume address is passed; Step over; writes from
// outside.
#include "sim/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/dump.h"
#include "sim_support.h"

namespace kasm51::sim {
namespace {

// Timer 0 interrupting at a high rate on the high priority level, the
// serial port sending and receiving on the low one (timer 1 its baud
// rate), INT0 when held low (level-triggered: it fires again after each
// RETI, starving the serial port), and a main loop that writes external
// RAM.
constexpr char kInterruptHeavy[] =
    "\torg 0\n\tljmp start\n"
    "\torg 3\n\tinc 30h\n\treti\n"
    "\torg 0Bh\n\tinc 31h\n\tmov c,p1.0\n\tcpl c\n\tmov p1.0,c\n\treti\n"
    "\torg 1Bh\n\tinc 32h\n\treti\n"
    "\torg 23h\n\tjbc ri,got\n\tclr ti\n\tinc a\n\tmov sbuf,a\n\treti\n"
    "got:\tmov r0,sbuf\n\tinc 33h\n\treti\n"
    "\torg 100h\n"
    "start:\tmov sp,#60h\n\tmov tmod,#22h\n\tmov th0,#80h\n\tmov th1,#0FDh\n"
    "\tmov scon,#50h\n\tsetb pt0\n\tmov ie,#97h\n\tsetb tr0\n\tsetb tr1\n\tmov sbuf,#41h\n"
    "loop:\tmov dptr,#0200h\n\tmov a,33h\n\tmovx @dptr,a\n\tinc dptr\n\tdjnz r7,loop\n\tsjmp loop\n\tend\n";


std::vector<hex::HexSegment> assembled(const std::string& source) {
  SimProgram program;
  EXPECT_TRUE(assemble_source("t.asm", source, program)) << program.console;
  return program.segments;
}

// Random code (no A5h) at 0000h and again at a random address.
std::vector<hex::HexSegment> random_image(uint64_t& seed) {
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  std::vector<uint8_t> code(512);
  for (uint8_t& b : code) {
    b = static_cast<uint8_t>(next());
    if (b == 0xA5) b = 0;
  }
  return {{0, code}, {static_cast<uint16_t>(next()), code}};
}

// A program, its chip, the outside drive of P3 and the breakpoints of its run.
struct Program {
  std::vector<hex::HexSegment> image;
  Chip chip;
  uint8_t p3;
  std::vector<uint16_t> breakpoints{};
};

// Loads a program into a session with the same outside conditions each time.
void start(Session& s, const Program& p) {
  s.load(p.image, p.chip);
  s.drive_port(3, p.p3);
  const uint8_t in[] = {0x55, 0xAA, 0x0F, 0xF0, 0x42};
  s.feed_serial(in);
}

void start(Session& s, const std::vector<hex::HexSegment>& image, Chip chip, uint8_t p3 = 0xFF) {
  start(s, Program{image, chip, p3});
}

TEST(SimSession, RunOverNInstructionsEqualsNSteps) {
  std::vector<Program> programs;
  uint64_t seed = 0x8051;
  for (int i = 0; i < 200; ++i) programs.push_back({random_image(seed), i % 2 ? Chip::k8052 : Chip::k8051, 0xFF});
  programs.push_back({assembled(kInterruptHeavy), Chip::k8051, 0xFB});  // INT0 low
  programs.push_back({assembled(kInterruptHeavy), Chip::k8052, 0xFF});
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const Program& p = programs[i];
    const uint64_t n = i < 200 ? 3000 : 200000;
    Session run, steps;
    start(run, p);
    start(steps, p);
    RunRequest request;
    request.steps = n;
    const Stop stop = run.run(request);
    // As the run does: on while idle, up to a stop of the machine.
    Stop last = Stop::kNone;
    while ((steps.state().instructions < n || steps.state().idle) && last == Stop::kNone) last = steps.step();
    EXPECT_EQ(last, stop == Stop::kSteps ? Stop::kNone : stop) << "program " << i;
    const std::string what = "program " + std::to_string(i) + " (" + stop_message(run.state()) + ")";
    expect_same(run.state(), steps.state(), what, false);
    if (i >= 200) {
      EXPECT_NE(run.state().iram[0x31], 0) << "timer 0 interrupted";
      EXPECT_GT(p.p3 == 0xFF ? run.state().serial_sent : run.state().iram[0x30], 20u) << "INT0 or the serial port";
    }
  }
}

TEST(SimSession, SlicesOfAnySizeEndWhereTheRunInOnePieceEnds) {
  // Each stop of a run in one piece (to a breakpoint met many times,
  // resumed past it, up to the run's cycle limit), against the same run in
  // slices of instructions or of cycles, which end on breakpoints too.
  uint64_t seed = 0x1234;
  std::vector<Program> cases;
  cases.push_back({assembled(kInterruptHeavy), Chip::k8051, 0xFB, {0x0003, 0x000B, 0x0023}});
  cases.push_back({assembled(kInterruptHeavy), Chip::k8052, 0xFF, {0x0023, 0x001B}});
  // Idle until timer 0 wakes it: slices of cycles end in the idle spell.
  cases.push_back({assembled("\torg 0\n\tljmp start\n\torg 0Bh\n\tinc 30h\n\treti\n\torg 40h\n"
                             "start:\tmov tmod,#2\n\tmov ie,#82h\n\tsetb tr0\n"
                             "sleep:\torl pcon,#1\n\tsjmp sleep\n\tend\n"),
                   Chip::k8051, 0xFF, {0x000B}});
  for (int i = 0; i < 20; ++i) {
    std::vector<hex::HexSegment> image = random_image(seed);
    cases.push_back({image, i % 2 ? Chip::k8052 : Chip::k8051, 0xFF,
                     {static_cast<uint16_t>(seed & 0x1FF), static_cast<uint16_t>((seed >> 9) & 0x1FF)}});
  }
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Program& k = cases[c];
    RunRequest request;
    request.cycles = 60000;
    request.breakpoints = k.breakpoints;
    Session one;
    start(one, k);
    std::vector<Machine> stops;
    one.begin(request);
    for (int i = 0; i < 40; ++i) {
      one.resume();
      stops.push_back(one.state());
      if (one.state().stop != Stop::kBreakpoint) break;
    }
    if (c < 3) {
      EXPECT_EQ(stops.size(), 40u) << "case " << c << ": breakpoints met all along";
    }
    for (const Slice slice : {Slice{1, 0}, Slice{3, 0}, Slice{7, 0}, Slice{0, 5}, Slice{1000, 0}, Slice{0, 777}}) {
      Session sliced;
      start(sliced, k);
      sliced.begin(request);
      for (std::size_t i = 0; i < stops.size(); ++i) {
        int slices = 0;
        do sliced.resume(slice);
        while (sliced.running() && ++slices < 1000000);
        expect_same(sliced.state(), stops[i],
                    "case " + std::to_string(c) + " stop " + std::to_string(i) + " in slices of " +
                        std::to_string(slice.instructions) + " instructions, " + std::to_string(slice.cycles) +
                        " cycles");
      }
    }
  }
}

TEST(SimSession, ABreakpointAtTheResumeAddressIsPassed) {
  const std::string source = "\tmov r7,#5\nloop:\tinc 30h\n\tdjnz r7,loop\nhere:\tsjmp here\n\tend\n";
  Session s;
  s.load(assembled(source));
  RunRequest request;
  request.breakpoints = {0x0002};  // LOOP
  s.begin(request);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(s.resume(), Stop::kBreakpoint);
    EXPECT_EQ(s.state().pc, 0x0002);
    EXPECT_EQ(s.state().iram[0x30], i - 1);
  }
  EXPECT_EQ(s.resume(), Stop::kHalt);
  EXPECT_EQ(s.state().iram[0x30], 5);
  EXPECT_EQ(stop_message(s.state()), "halted at 0006h");
  // A new run from the breakpoint passes it too.
  s.reset();
  s.begin(request);
  ASSERT_EQ(s.resume(), Stop::kBreakpoint);
  EXPECT_EQ(s.run(request), Stop::kBreakpoint);
  EXPECT_EQ(s.state().iram[0x30], 1);
  // Once the run's limit is spent, resume runs nothing.
  request.steps = 2;
  request.breakpoints.clear();
  s.run(request);
  const uint64_t cycles = s.state().cycles;
  EXPECT_EQ(s.resume(), Stop::kSteps);
  EXPECT_EQ(s.state().cycles, cycles);
}

TEST(SimSession, StepOverRunsACallToItsReturn) {
  // A recursive routine: stepping over its own call, the return address
  // is met first on the way out of a deeper call, with SP higher.
  const std::string source =
      "\torg 0\n\tmov sp,#40h\n\tmov r7,#3\n\tlcall down\nback:\tnop\nhere:\tsjmp here\n"
      "down:\tdjnz r7,deeper\n\tret\ndeeper:\tacall down\nafter:\tinc r6\n\tret\n\tend\n";
  SimProgram program;
  ASSERT_TRUE(assemble_source("t.asm", source, program));
  const uint16_t deeper = program.labels.at("DEEPER"), after = program.labels.at("AFTER");
  Session s;
  s.load(program.segments);
  RunRequest to;
  to.breakpoints = {deeper};
  ASSERT_EQ(s.run(to), Stop::kBreakpoint);
  ASSERT_EQ(s.state().sfr[sfr::kSp - 0x80], 0x42);
  ASSERT_EQ(call_return(s.state()), after);
  RunRequest over;
  over.over = true;
  // In slices of one instruction, too.
  s.begin(over);
  while (s.resume(Slice{1, 0}) == Stop::kSteps && s.running()) {
  }
  EXPECT_EQ(s.state().stop, Stop::kBreakpoint);
  EXPECT_EQ(s.state().pc, after);
  EXPECT_EQ(s.state().sfr[sfr::kSp - 0x80], 0x42);
  EXPECT_EQ(reg(s.state(), 6), 1);  // the deeper call came back through INC R6 once
  EXPECT_FALSE(call_return(s.state()));
  // Over an instruction that is no call: one step.
  const uint64_t instructions = s.state().instructions;
  EXPECT_EQ(s.run(over), Stop::kSteps);
  EXPECT_EQ(s.state().instructions, instructions + 1);
}

TEST(SimSession, WritesFromOutsideAndTheReset) {
  Session s;
  s.load(assembled("\torg 0\n\tmov a,30h\n\tadd a,r0\n\tmov dptr,#10h\n\tmovx @dptr,a\n\tmovx a,@dptr\n"
                   "here:\tsjmp here\n\tend\n"),
         Chip::k8052);
  s.write(Space::kIram, 0x30, 0x20);
  s.write(Space::kIram, 0x00, 0x03);  // R0
  s.write(Space::kSfr, sfr::kTh0, 0x12);
  s.write(Space::kXram, 0x11, 0x99);
  s.write(Space::kIram, 0xC0, 0x77);  // upper RAM of the 8052
  s.drive_port(1, 0x00, 0x0F);
  RunRequest request;
  request.steps = 2;
  EXPECT_EQ(s.run(request), Stop::kSteps);
  EXPECT_EQ(s.state().sfr[sfr::kAcc - 0x80], 0x23);
  EXPECT_EQ(s.state().sfr[sfr::kTh0 - 0x80], 0x12);
  EXPECT_EQ(s.state().iram[0xC0], 0x77);
  EXPECT_EQ(port_pins(s.state(), 1), 0xF0);
  s.set_pc(0);
  s.write_code(1, 0x31);  // MOV A,31h
  s.run(request);
  EXPECT_EQ(s.state().sfr[sfr::kAcc - 0x80], 0x03);
  EXPECT_EQ(s.state().xram[0x11], 0x99);
  // Reset: the image again, the drive kept, RAM cleared.
  s.reset();
  EXPECT_EQ(s.state().code[1], 0x30);
  EXPECT_EQ(s.state().iram[0x30], 0);
  EXPECT_EQ(port_pins(s.state(), 1), 0xF0);
  EXPECT_EQ(s.chip(), Chip::k8052);
}

TEST(SimSession, PausesHandOnTheSerialBytes) {
  // A program that sends without end: the pauses take what was sent, the
  // machine keeps none of it, and nothing is lost or repeated.
  Session s;
  s.load(assembled("\tmov scon,#42h\n\tmov th1,#0FFh\n\tmov tmod,#20h\n\tsetb tr1\n"
                   "again:\tjnb ti,again\n\tclr ti\n\tinc a\n\tmov sbuf,a\n\tsjmp again\n\tend\n"));
  std::string seen;
  std::size_t most = 0;
  RunRequest request;
  request.cycles = 1000000;
  request.pause_cycles = 10000;
  request.pause = [&](Session& p) {
    most = std::max(most, p.state().serial_out.size());
    seen += p.take_serial();
  };
  EXPECT_EQ(s.run(request), Stop::kCycles);
  seen += s.take_serial();
  EXPECT_LE(most, 100u);
  ASSERT_GT(seen.size(), 2000u);
  EXPECT_EQ(seen.size(), s.state().serial_sent);
  for (std::size_t i = 1; i < seen.size(); ++i)
    ASSERT_EQ(static_cast<uint8_t>(seen[i]), static_cast<uint8_t>(seen[i - 1] + 1)) << "byte " << i;
}

}  // namespace
}  // namespace kasm51::sim

namespace kasm51::sim {
namespace {

// Every field of two machines alike: the state a step back must restore.
void expect_identical(const Machine& a, const Machine& b, const std::string& what) {
  expect_same(a, b, what);
  EXPECT_EQ(a.code, b.code) << what;
  EXPECT_EQ(a.serial_sent, b.serial_sent) << what;
  EXPECT_EQ(a.serial_in, b.serial_in) << what;  // the characters still to come
  EXPECT_EQ(a.serial_in_next, b.serial_in_next) << what;
  EXPECT_EQ(a.stop_opcode, b.stop_opcode) << what;
  EXPECT_EQ(a.last.address, b.last.address) << what;
  EXPECT_EQ(a.last.length, b.last.length) << what;
  EXPECT_EQ(a.last.bytes, b.last.bytes) << what;
  EXPECT_EQ(a.last.cycles, b.last.cycles) << what;
  EXPECT_EQ(a.last.interrupt, b.last.interrupt) << what;
  EXPECT_EQ(a.last.vector, b.last.vector) << what;
  EXPECT_EQ(a.sbuf_in, b.sbuf_in) << what;
  EXPECT_EQ(a.in_service, b.in_service) << what;
  EXPECT_EQ(a.irq_blocked, b.irq_blocked) << what;
  EXPECT_EQ(a.idle, b.idle) << what;
  EXPECT_EQ(a.pins_dirty, b.pins_dirty) << what;
  EXPECT_EQ(a.last_p1, b.last_p1) << what;
  EXPECT_EQ(a.last_p3, b.last_p3) << what;
  EXPECT_EQ(a.tx_left, b.tx_left) << what;
  EXPECT_EQ(a.rx_left, b.rx_left) << what;
  EXPECT_EQ(a.ticking, b.ticking) << what;
  EXPECT_EQ(a.attention, b.attention) << what;
  EXPECT_EQ(a.synced, b.synced) << what;
  EXPECT_EQ(a.next_event, b.next_event) << what;
}

// Any change of one byte of internal RAM.
std::function<bool(const std::vector<Change>&)> writes(Space space, uint16_t address) {
  return [space, address](const std::vector<Change>& changes) {
    for (const Change& c : changes)
      if (c.space == space && c.address == address) return true;
    return false;
  };
}

TEST(SimHistory, StepsBackToTheStateAsItWasByteForByte) {
  // Random programs on both chips and the interrupt-heavy one, run in
  // steps and in slices; each state on the way is met again going back.
  for (uint64_t program = 0; program < 24; ++program) {
    uint64_t seed = 0x9E3779B97F4A7C15ull ^ (program * 0x2545F4914F6CDD1Dull);
    const Chip chip = program % 2 ? Chip::k8052 : Chip::k8051;
    const auto image = program == 0 ? assembled(kInterruptHeavy) : random_image(seed);
    Session s;
    start(s, image, chip, program % 3 ? 0xFF : 0xFB);
    // Half of them with a checkpoint every 37 instructions: the steps
    // back cross from stretch to stretch, each run again.
    s.keep_history(true, std::size_t{64} << 20, (program / 2) % 2 ? 37 : History::kEvery);
    std::vector<Machine> seen{s.state()};
    // (Until the machine stops by itself: a run's own limit is no stop.)
    for (int piece = 0; piece < 40 && (s.state().stop == Stop::kNone || s.state().stop == Stop::kSteps); ++piece) {
      if (piece % 2) {
        s.step();
      } else {
        RunRequest request;
        request.steps = 1 + static_cast<uint64_t>(piece) * 7;
        s.run(request);
      }
      seen.push_back(s.state());
    }
    const uint64_t ran = s.state().instructions;
    EXPECT_GT(seen.size(), 2u) << "program " << program;
    // Back to each state seen, by the count of instructions between them.
    for (std::size_t i = seen.size() - 1; i-- > 0;) {
      while (s.state().instructions > seen[i].instructions) ASSERT_TRUE(s.step_back());
      expect_identical(s.state(), seen[i], "program " + std::to_string(program) + " state " + std::to_string(i));
      if (HasFailure()) return;
    }
    EXPECT_FALSE(s.step_back());
    EXPECT_EQ(s.history()->records(), 0u);
    // And forwards again the same way.
    RunRequest again;
    again.steps = ran;
    s.run(again);
    Machine last = seen.back();
    last.stop = Stop::kSteps;  // the run's limit, where the pieces may have ended on a step
    expect_identical(s.state(), last, "program " + std::to_string(program) + " run again");
  }
}

TEST(SimHistory, RunsBackToWhereARunForwardsStopped) {
  // A data breakpoint on 31h, counted by timer 0's interrupt: the run
  // forwards stops after its first write; past it, short of the second,
  // the run backwards stops at the same state. With a checkpoint every 50
  // instructions too: the runs back cross from stretch to stretch.
  for (const uint64_t every : {History::kEvery, uint64_t{50}}) {
    SCOPED_TRACE(every);
    Session s;
    start(s, assembled(kInterruptHeavy), Chip::k8051);
    s.keep_history(true, std::size_t{64} << 20, every);
    const auto watch = writes(Space::kIram, 0x31);
    while (!watch(s.state().last.changes)) ASSERT_EQ(s.step(), Stop::kNone);
    const Machine first = s.state();
    s.step();
    while (!watch(s.state().last.changes)) s.step();
    ASSERT_TRUE(s.step_back());  // just before the second write
    BackRequest back;
    back.watch = watch;
    EXPECT_EQ(s.run_back(back), BackStop::kWatch);
    expect_identical(s.state(), first, "back to the first write");
    // A breakpoint: back to the newest visit of the loop's MOVX.
    const uint16_t movx = 0x0120;  // loop's MOVX @DPTR,A
    ASSERT_EQ(s.state().code[movx], 0xF0);
    uint64_t visit = 0;
    for (int i = 0; i < 3000; ++i) {
      if (s.state().pc == movx) visit = s.state().instructions;
      s.step();
    }
    ASSERT_NE(visit, 0u);
    back = BackRequest{};
    back.breakpoints = {movx};
    EXPECT_EQ(s.run_back(back), BackStop::kBreakpoint);
    EXPECT_EQ(s.state().pc, movx);
    EXPECT_EQ(s.state().instructions, visit);
    // A limit, then the oldest record.
    back.breakpoints.clear();
    back.steps = 5;
    EXPECT_EQ(s.run_back(back), BackStop::kSteps);
    EXPECT_EQ(s.state().instructions, visit - 5);
    back.steps = 0;
    EXPECT_EQ(s.run_back(back), BackStop::kOldest);
    EXPECT_EQ(s.state().instructions, 0u);
  }
}

// Something on the pins that pulls P3.2 (INT0) low for 40 machine cycles
// out of every 100: its drive changes instruction by instruction.
class Blinker : public Outside {
 public:
  std::array<uint8_t, 4> start(const Machine& m) override { return at(m.cycles); }
  std::array<uint8_t, 4> stepped(const Machine& m, uint64_t) override { return at(m.cycles); }
  uint64_t next_event() const override { return UINT64_MAX; }
  void stopped(const Machine&) override {}

 private:
  static std::array<uint8_t, 4> at(uint64_t cycle) {
    return {0xFF, 0xFF, 0xFF, static_cast<uint8_t>(cycle % 100 < 40 ? 0xFB : 0xFF)};
  }
};

TEST(SimHistory, StepsBackThroughRunsWithSomethingOnThePins) {
  // Stretches recorded as they ran (the outside attached) between
  // stretches run again (detached): each state met again going back.
  for (const uint64_t every : {History::kEvery, uint64_t{40}}) {
    SCOPED_TRACE(every);
    Session s;
    start(s, assembled(kInterruptHeavy), Chip::k8051);
    s.keep_history(true, std::size_t{64} << 20, every);
    Blinker blinker;
    // Each state as a run starts (an attach is a write from outside, which
    // goes back with the instruction before it), and each of the states
    // in between while the outside is attached (it acts on them: INT0).
    std::vector<Machine> seen;
    for (int piece = 0; piece < 12; ++piece) {
      const bool attached = piece % 3 == 1;
      s.attach(attached ? &blinker : nullptr);
      seen.push_back(s.state());
      if (attached) {
        for (int i = 0; i < 97; ++i) {
          s.step();
          if (i + 1 < 97) seen.push_back(s.state());  // the last is the next piece's start, but for its attach
        }
        continue;
      }
      RunRequest request;
      request.steps = 97;
      s.run(request);
    }
    s.attach(nullptr);
    seen.push_back(s.state());
    for (std::size_t i = seen.size() - 1; i-- > 0;) {
      while (s.state().instructions > seen[i].instructions) ASSERT_TRUE(s.step_back());
      Machine expected = seen[i];
      expected.pin_drive = s.state().pin_drive;  // the pins' drive stays as it is now
      expect_identical(s.state(), expected, "state " + std::to_string(i));
      if (HasFailure()) return;
    }
    EXPECT_FALSE(s.step_back());
  }
}

TEST(SimHistory, StaysWithinItsBoundAndStepsBackToTheOldestKept) {
  // A checkpoint every 1024 instructions in at most 256 KiB: the oldest
  // stretches go as the run goes on; stepping back runs the newest again
  // one by one, down to the oldest kept, which is the machine as a run of
  // that many instructions leaves it.
  constexpr std::size_t kBound = std::size_t{1} << 18;
  constexpr uint64_t kRan = 300000;
  Session s;
  start(s, assembled(kInterruptHeavy), Chip::k8051);
  s.keep_history(true, kBound, 1024);
  RunRequest request;
  request.steps = kRan;
  s.run(request);
  const History& log = *s.history();
  EXPECT_LE(log.held(), kBound);
  EXPECT_GT(log.records(), 1000u);
  EXPECT_LT(log.records(), kRan);
  uint64_t back = 0;
  std::size_t most = 0;
  while (s.step_back()) {
    ++back;
    most = std::max(most, log.held());
  }
  EXPECT_LE(most, kBound + (std::size_t{1} << 17));  // and the log of the stretch stepped back through
  EXPECT_GT(back, 1000u);
  EXPECT_EQ(s.state().instructions, kRan - back);
  EXPECT_EQ(log.records(), 0u);
  Session again;
  start(again, assembled(kInterruptHeavy), Chip::k8051);
  request.steps = kRan - back;
  again.run(request);
  const Machine &a = s.state(), &b = again.state();
  EXPECT_EQ(a.pc, b.pc);
  EXPECT_EQ(a.cycles, b.cycles);
  EXPECT_EQ(a.iram, b.iram);
  EXPECT_EQ(a.sfr, b.sfr);
  EXPECT_EQ(a.xram, b.xram);
  EXPECT_EQ(a.serial_sent, b.serial_sent);
}

}  // namespace
}  // namespace kasm51::sim

namespace kasm51::sim {
namespace {

TEST(SimHistory, AWriteFromOutsideGoesBackWithTheInstructionBefore) {
  Session s;
  s.load(assembled("\tinc 30h\n\tinc 30h\nhere:\tsjmp here\n\tend\n"));
  s.keep_history(true);
  s.step();
  s.write(Space::kIram, 0x30, 0x40);
  s.write(Space::kXram, 0x1234, 0x55);
  s.set_pc(0);
  s.step();
  EXPECT_EQ(s.state().iram[0x30], 0x41);
  ASSERT_TRUE(s.step_back());
  EXPECT_EQ(s.state().iram[0x30], 0x40);
  EXPECT_EQ(s.state().pc, 0);
  ASSERT_TRUE(s.step_back());
  EXPECT_EQ(s.state().iram[0x30], 0);
  EXPECT_EQ(s.state().xram[0x1234], 0);
  EXPECT_EQ(s.state().instructions, 0u);
  EXPECT_FALSE(s.step_back());
}

}  // namespace
}  // namespace kasm51::sim
