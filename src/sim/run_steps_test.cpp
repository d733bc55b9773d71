// run() over N instructions leaves the machine as N calls of step() do:
// on random code, and on random code with every interrupt source enabled
// and timers, the serial port and the external pins driving them; and so
// does a run in short pieces, each ended by a cycle limit or a breakpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim_support.h"

namespace kasm51::sim {
namespace {

struct Random {
  uint64_t seed;
  uint8_t byte() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<uint8_t>(seed >> 24);
  }
};

// Random bytes from `at` on (no A5h, which stops both at once, unless
// `undefined`).
void random_code(Machine& m, Random& r, uint16_t at, std::size_t size, bool undefined = false) {
  std::vector<uint8_t> code(size);
  for (uint8_t& b : code) {
    b = r.byte();
    if (b == 0xA5 && !undefined) b = 0x00;
  }
  load(m, at, code);
}

// Timers 0 and 1 in mode 2 with short periods, the serial port receiving
// in mode 1, every source enabled at random priorities; each vector counts
// its calls and returns; the main loop is random code jumped to again.
void interrupt_heavy(Machine& m, Random& r) {
  for (uint8_t k = 0; k < 6; ++k) {
    const uint8_t routine[] = {0x05, static_cast<uint8_t>(0x30 + k), 0x32};  // INC 30h+k, RETI
    load(m, static_cast<uint16_t>(3 + 8 * k), routine);
  }
  const uint8_t ip = r.byte() & 0x3F;
  const uint8_t th0 = static_cast<uint8_t>(0xC0 | r.byte()), th1 = static_cast<uint8_t>(0xF0 | r.byte());
  const uint8_t main[] = {0x75, 0x89, 0x22,  // MOV TMOD,#22h
                          0x75, 0x8C, th0,   // MOV TH0,#th0
                          0x75, 0x8D, th1,   // MOV TH1,#th1
                          0x75, 0x98, 0x50,  // MOV SCON,#50h
                          0x75, 0xB8, ip,    // MOV IP,#ip
                          0x75, 0xA8, 0xBF,  // MOV IE,#0BFh
                          0xD2, 0x8C,        // SETB TR0
                          0xD2, 0x8E};       // SETB TR1
  load(m, 0x0040, main);
  const uint8_t start[] = {0x02, 0x00, 0x40};  // LJMP 0040h
  load(m, 0, start);
  // The random loop: 64 bytes at 0100h, then back to it; its writes of IE,
  // TCON, PCON and the rest land where they land.
  const uint8_t into_loop[] = {0x02, 0x01, 0x00};
  load(m, 0x0040 + sizeof main, into_loop);
  random_code(m, r, 0x0100, 64);
  load(m, 0x0140, into_loop);
}

// The machine run for `n` instructions, and stepped as far; returns the
// run's machine.
Machine check_run_is_steps(const Machine& start, uint64_t n, const std::string& at) {
  Machine ran = start, stepped = start;
  RunLimits limits;
  limits.max_instructions = n;
  const Stop stop = run(ran, limits);
  Stop step_stop = Stop::kNone;
  while (stepped.instructions < n && step_stop == Stop::kNone) step_stop = step(stepped);
  EXPECT_EQ(stop == Stop::kSteps ? Stop::kNone : stop, step_stop) << at;
  expect_same(ran, stepped, at + " [" + stop_message(ran) + "]", false);
  return ran;
}

TEST(SimRunAndSteps, RandomPrograms) {
  Random r{0x8051};
  uint64_t instructions = 0;
  for (int program = 0; program < 400; ++program) {
    Machine m;
    reset(m, program % 2 ? Chip::k8052 : Chip::k8051);
    random_code(m, r, 0, 1024);
    for (int p = 0; p < 4; ++p) set_pin_drive(m, p, r.byte());
    const uint8_t in[] = {0x41, 0x42, 0x43};
    feed_serial(m, in);
    instructions += check_run_is_steps(m, 3000, "random program " + std::to_string(program)).instructions;
  }
  EXPECT_GT(instructions, 100000u);  // most run a good way before a stop
}

TEST(SimRunAndSteps, InterruptHeavyPrograms) {
  Random r{0x8052};
  int interrupted = 0, losing = 0;
  for (int program = 0; program < 300; ++program) {
    Machine m;
    reset(m, program % 2 ? Chip::k8052 : Chip::k8051);
    interrupt_heavy(m, r);
    // INT0 and INT1 held low in some, edges of them from the loop in others.
    set_pin_drive(m, 3, program % 3 == 0 ? 0xF3 : 0xFF);
    const uint16_t in[] = {0x155, 0x0AA, 0x10D, 0x00A, 0x100, 0x0FF};
    feed_serial9(m, in);
    // The line at its own pace in half of them, with a gap in some.
    if (program % 2) m.serial_pace = SerialPace::kLine;
    m.serial_gap = program % 5;
    const Machine ran = check_run_is_steps(m, 20000, "interrupt-heavy program " + std::to_string(program));
    int calls = 0;
    for (int k = 0; k < 6; ++k) calls += ran.iram[0x30 + k];
    if (calls > 2) ++interrupted;
    if (ran.serial_lost > 0) ++losing;
  }
  EXPECT_GT(interrupted, 150);  // the routines ran in most
  EXPECT_GT(losing, 10);        // and the line lost bytes in some
}

// Runs of at most `cycles` machine cycles that stop at any of `breaks`
// (but for their first instruction), against steps until as far: the
// run's limits hold to the instruction, however many instructions a
// limit lets the run go without looking. False once the machine stopped
// or idles (an idle step spans what the run counts cycle by cycle).
bool check_piece(Machine& ran, Machine& stepped, uint64_t cycles, const std::vector<uint16_t>& breaks,
                 const std::string& at) {
  RunLimits limits;
  limits.max_cycles = cycles;
  limits.breakpoints = breaks;
  const Stop stop = run(ran, limits);
  const uint64_t end = stepped.cycles + cycles;
  Stop step_stop = Stop::kNone;
  for (;;) {
    step_stop = step(stepped);
    if (step_stop != Stop::kNone || stepped.idle) break;
    if (stepped.cycles >= end) {
      step_stop = Stop::kCycles;
      break;
    }
    if (std::find(breaks.begin(), breaks.end(), stepped.pc) != breaks.end()) {
      step_stop = Stop::kBreakpoint;
      break;
    }
  }
  if (ran.idle || stepped.idle) return false;
  EXPECT_EQ(stop, step_stop) << at;
  expect_same(ran, stepped, at + " [" + stop_message(ran) + "]", false);
  EXPECT_EQ(ran.last.address, stepped.last.address) << at;
  EXPECT_EQ(ran.last.interrupt, stepped.last.interrupt) << at;
  return stop == Stop::kCycles || stop == Stop::kBreakpoint;
}

TEST(SimRunAndSteps, InPiecesByCyclesAndBreakpoints) {
  Random r{0x8053};
  int pieces = 0, at_breaks = 0, undefined = 0;
  for (int program = 0; program < 300; ++program) {
    Machine m;
    reset(m, program % 2 ? Chip::k8052 : Chip::k8051);
    // Plain random code (with undefined opcodes) in a third, the
    // interrupt-heavy loop in the rest.
    const bool plain = program % 3 == 0;
    if (plain)
      random_code(m, r, 0, 1024, true);
    else
      interrupt_heavy(m, r);
    const uint16_t in[] = {0x155, 0x0AA, 0x10D};
    feed_serial9(m, in);
    Machine ran = m, stepped = m;
    const std::string at = "program " + std::to_string(program);
    for (int piece = 0; piece < 200; ++piece) {
      // Pieces of 1 to 64 cycles, and long ones; a few breakpoints, in
      // the code the program runs.
      const uint64_t cycles = r.byte() % 4 == 0 ? 1 + r.byte() * 37u : 1 + r.byte() % 64;
      std::vector<uint16_t> breaks;
      for (int b = r.byte() % 3; b > 0; --b)
        breaks.push_back(plain ? static_cast<uint16_t>(r.byte() * 4) : static_cast<uint16_t>(0x100 + r.byte() % 64));
      if (!check_piece(ran, stepped, cycles, breaks, at + " piece " + std::to_string(piece))) break;
      ++pieces;
      if (ran.stop == Stop::kBreakpoint) ++at_breaks;
    }
    if (ran.stop == Stop::kUndefinedOpcode) ++undefined;
  }
  EXPECT_GT(pieces, 20000);    // most programs run many pieces
  EXPECT_GT(at_breaks, 200);   // a good many end at a breakpoint
  EXPECT_GT(undefined, 1);     // and some at an undefined opcode
}

}  // namespace
}  // namespace kasm51::sim
