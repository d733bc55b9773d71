// Timers, external interrupts, the serial port and the interrupt system.
#include <gtest/gtest.h>

#include "sim/dump.h"
#include "sim/machine.h"
#include "sim_support.h"

namespace kasm51::sim {
namespace {

// A timer counts from the machine cycle after the one in which an
// instruction starts it (as s51 does): an instruction's reads and writes
// fall at the end of its first cycle.
TEST(SimTimers, EveryMode) {
  check_cases({
      // mode 0: 13 bits, TL0's low five bits first
      {" mov th0,#0ffh\n mov tl0,#1eh\n setb tr0\n nop\n nop", 5, "TH0=0 TL0=0 TF0=1"},
      {" mov th0,#12h\n mov tl0,#0f0h\n setb tr0\n nop", 4, "TH0=12h TL0=0F1h TF0=0"},
      {" mov th0,#12h\n mov tl0,#0feh\n setb tr0\n nop\n nop", 5, "TH0=13h TL0=0 TF0=0"},
      // reads after the first cycle of an instruction, a write there too
      // (the values s51 gives): the MOV of two cycles reads TL0 after one
      // count, and the write of TL0 is counted on in the second cycle
      {" mov tl0,#0\n setb tr0\n mov a,tl0\n mov b,tl0\n mov r0,tl0\n mov tl0,#10h", 6,
       "A=1 B=2 R0=4 TL0=11h"},
      // mode 1: 16 bits
      {" mov tmod,#1\n mov th0,#0ffh\n mov tl0,#0feh\n setb tr0\n nop\n nop", 6, "TH0=0 TL0=0 TF0=1"},
      // mode 2: 8 bits reloaded from TH
      {" mov tmod,#2\n mov th0,#0f0h\n mov tl0,#0ffh\n setb tr0\n nop\n nop", 6, "TL0=0F1h TF0=1"},
      {" mov tmod,#20h\n mov th1,#0fdh\n mov tl1,#0fdh\n setb tr1\n nop\n nop\n nop", 7, "TL1=0FDh TF1=1"},
      // mode 3: TL0 on TR0 and TF0, TH0 on TR1 and TF1; timer 1 in mode 3 holds
      {" mov tmod,#3\n mov tl0,#0ffh\n mov th0,#0ffh\n setb tr0\n nop", 5, "TL0=0 TF0=1 TH0=0FFh TF1=0"},
      {" mov tmod,#3\n mov th0,#0ffh\n setb tr1\n nop", 4, "TH0=0 TF1=1 TL0=0"},
      {" mov tmod,#30h\n setb tr1\n nop\n nop", 4, "TL1=0 TH1=0"},
      // a counter counts the falling edges of its pin
      {" mov tmod,#5\n setb tr0\n clr p3.4\n setb p3.4\n clr p3.4\n nop", 6, "TL0=2"},
      {" mov tmod,#50h\n setb tr1\n clr p3.5\n setb p3.5", 4, "TL1=1"},
      // GATE: runs only while INT0 is high
      {" mov tmod,#9\n setb tr0\n nop\n nop", 4, "TL0=0", 0xFF, 0xFB},
      {" mov tmod,#9\n setb tr0\n nop\n nop", 4, "TL0=2", 0xFF, 0xFF},
  });
}

TEST(SimTimers, Timer2On8052) {
  check_cases({
      // auto-reload from RCAP2 with TF2
      {" mov 0cbh,#0ffh\n mov 0cah,#0f0h\n mov 0cdh,#0ffh\n mov 0cch,#0ffh\n setb 0cah\n nop", 6,
       "TL2=0F0h TH2=0FFh TF2=1", 0xFF, 0xFF, "", Chip::k8052},
  });
}

TEST(SimExternalInterrupts, LevelAndEdge) {
  check_cases({
      {" nop", 1, "IE0=1", 0xFF, 0xFB},   // level: the flag follows the low pin
      {" nop", 1, "IE1=0", 0xFF, 0xFF},
      {" setb it0\n clr p3.2\n nop", 3, "IE0=1"},
      {" setb it0\n clr p3.2\n setb p3.2\n clr ie0\n nop", 5, "IE0=0"},
      {" clr p3.3\n setb p3.3\n nop", 3, "IE1=0"},  // level: gone with the low level
  });
}

// Timer 0 at high priority and INT0 at low, both pending when interrupts
// are enabled: the high one first, even though INT0 comes first in the
// polling order; the instruction after the write to IE runs first, and
// the one after each RETI; the low one waits for the high one's RETI.
TEST(SimInterrupts, PriorityAndTheRulesThatDelayThem) {
  const std::string source =
      " ljmp main\n"
      " org 3\n"
      " mov @r0,#2\n inc r0\n mov 63h,r6\n reti\n"
      " org 0bh\n"
      " mov @r0,#1\n inc r0\n mov 62h,r7\n setb ie0\n nop\n mov 64h,@r0\n reti\n"
      " org 30h\n"
      "main: mov sp,#50h\n mov r0,#60h\n setb it0\n setb pt0\n setb tf0\n setb ie0\n"
      " mov ie,#83h\n mov r7,#5\n mov r6,#1\n mov r6,#2\n sjmp $\n";
  const Machine m = run_case({source});
  EXPECT_EQ(m.stop, Stop::kHalt) << stop_message(m);
  check_state(m, "iram[60h]=1 iram[61h]=2 iram[62h]=5 iram[63h]=1 iram[64h]=0 R6=2 SP=50h TF0=0 IE0=0",
              "priorities");
}

// A flag is sampled in one machine cycle and polled in the next, and the
// poll in an instruction's final cycle decides: the edge made by CLR P3.2
// shows on the pin after it, so the first NOP's cycle samples it, the
// second NOP's polls it, and the interrupt follows the second NOP (its
// return address, 39h, is on the stack). A timer that overflows in the
// final cycle of an instruction likewise interrupts after the next one.
TEST(SimInterrupts, ResponseWaitsForThePollingCycle) {
  check_cases({
      {" ljmp main\n org 3\n reti\n org 30h\nmain: mov ie,#81h\n setb it0\n clr p3.2\n nop\n nop\n"
       " nop\n nop",
       6, "PC=3 SP=9 iram[8]=39h"},
      {" ljmp main\n org 0bh\n reti\n org 30h\nmain: mov ie,#82h\n mov tmod,#2\n mov tl0,#0ffh\n"
       " setb tr0\n nop\n nop\n nop",
       7, "PC=0Bh SP=9 iram[8]=3Dh"},
  });
}

TEST(SimInterrupts, TimerInterruptCountsAndVectors) {
  Machine m = load_source(" ljmp main\n org 0bh\n inc 30h\n reti\nmain: mov tmod,#2\n mov th0,#0\n"
                          " setb tr0\n mov ie,#82h\nl: sjmp l");
  m.record_changes = false;
  RunLimits limits;
  limits.max_cycles = 256 * 10 + 20;
  run(m, limits);
  check_state(m, "iram[30h]=10", "timer 0 every 256 cycles");
}

// A run counts running timers in stretches up to the next overflow or a
// read of them: one long run must leave the machine as steps one by one
// and runs of a few instructions do, for timers 0 and 1 in modes 0 to 2,
// read and written by the main loop and by their interrupt routines.
TEST(SimTimers, OneLongRunAgreesWithSteps) {
  const std::string program =
      " ljmp main\n org 0bh\n mov 40h,tl0\n inc 41h\n reti\n org 1bh\n mov 42h,th1\n"
      " inc 43h\n reti\n org 30h\nmain: mov tmod,#%s\n mov th0,#0feh\n mov th1,#0fch\n"
      " mov ie,#8ah\n mov ip,#8\n setb tr0\n setb tr1\nl: mov a,tl1\n mov b,#3\n mul ab\n add a,th0\n"
      " mov 44h,a\n djnz r2,l\n mov tl0,#0f8h\n mov th0,#0feh\n mov th1,#0fch\n clr tr1\n nop\n setb tr1\n sjmp l";
  for (const char* tmod : {"0", "11h", "22h", "21h", "02h"}) {
    std::string source = program;
    source.replace(source.find("%s"), 2, tmod);
    Machine whole = load_source(source), steps = whole, pieces = whole;
    RunLimits limits;
    limits.max_instructions = 20000;
    run(whole, limits);
    for (int i = 0; i < 20000; ++i) step(steps);
    limits.max_instructions = 7;
    for (int i = 0; i < 20000 / 7; ++i) run(pieces, limits);
    limits.max_instructions = 20000 % 7;
    run(pieces, limits);
    for (const Machine* m : {&steps, &pieces}) {
      EXPECT_EQ(whole.pc, m->pc) << tmod;
      EXPECT_EQ(whole.cycles, m->cycles) << tmod;
      EXPECT_EQ(whole.iram, m->iram) << tmod;
      EXPECT_EQ(whole.sfr, m->sfr) << tmod;
    }
    EXPECT_GT(whole.iram[0x41], 0) << tmod;  // both routines ran
    EXPECT_GT(whole.iram[0x43], 0) << tmod;
  }
}

// A flag is latched in one cycle and polled in the next: an overflow in an
// instruction's last cycle waits for the end of the next instruction.
TEST(SimInterrupts, FlagsArePolledInTheCycleAfterTheyAreSet) {
  const std::string head = " ljmp main\n org 0bh\n mov 40h,r7\n sjmp $\n org 30h\nmain: mov ie,#82h\n"
                           " mov tmod,#2\n mov th0,#0\n setb tr0\n";
  // TL0 from FDh, written after the first cycle of the MOV, so that its
  // second counts (FEh, as s51 counts): the second inc r7 overflows it in
  // its only cycle, and the interrupt follows the third.
  check_cases({{head + " mov tl0,#0fdh\n inc r7\n inc r7\n inc r7\n inc r7\n inc r7\n sjmp $", 0, "iram[40h]=3"},
               // TL0 from FEh (FFh after the MOV): the first inc r7 overflows
               // it in its only cycle; mov 07h,#9 (R7) runs before the interrupt
               {head + " mov tl0,#0feh\n inc r7\n mov 07h,#9\n inc r7\n sjmp $", 0, "iram[40h]=9"}});
}

TEST(SimSerial, Mode1SendTiming) {
  // 9600 baud at 11.0592 MHz: timer 1 overflows every 3 cycles, a bit is
  // 32 overflows, TI comes with the stop bit: 9 bits after SBUF is written.
  const std::string prog =
      " mov tmod,#20h\n mov th1,#0fdh\n mov tl1,#0fdh\n mov scon,#40h\n%s setb tr1\n"
      " mov sbuf,#41h\nl: jnb ti,l\n sjmp $";
  std::string plain = prog, fast = prog;
  plain.replace(plain.find("%s"), 2, "");
  fast.replace(fast.find("%s"), 2, " orl pcon,#80h\n");
  check_cases({
      {plain, 0, "serial=\"A\" TI=1 cycles>=875 cycles<=880"},
      {fast, 0, "serial=\"A\" TI=1 cycles>=443 cycles<=448"},
  });
}

TEST(SimSerial, ReceivesAtTheLinesPace) {
  const std::string prog =
      " mov tmod,#20h\n mov th1,#0fdh\n mov tl1,#0fdh\n mov scon,#50h\n setb tr1\n mov r0,#30h\n"
      "l: jnb ri,l\n clr ri\n mov @r0,sbuf\n inc r0\n cjne r0,#32h,l\n sjmp $";
  // RI in the middle of the second frame's stop bit: 19.5 bits of 96 cycles.
  check_cases({{prog, 0, "iram[30h]=68h iram[31h]=69h RB8=1 cycles>=1872 cycles<=1890", 0xFF, 0xFF, "hi"}});
}

// The line at its own pace: RI in the middle of the stop bit, the gap, a
// character that comes while RI is set lost and counted, the ninth bit
// and SM2's filter in modes 2 and 3.
TEST(SimSerial, TheLinesPaceAndTheNinthBit) {
  // Mode 1 at 96 cycles a bit. The program never clears RI.
  const std::string first_ri =
      " mov tmod,#20h\n mov th1,#0fdh\n mov tl1,#0fdh\n setb tr1\n mov scon,#50h\n"
      "l: jnb ri,l\n mov 30h,sbuf\nw: nop\n sjmp w";
  struct LineCase {
    std::string source;
    SerialPace pace;
    uint32_t gap;
    std::vector<uint16_t> line;
    uint64_t steps;
    std::string expect;
    uint64_t lost;
  } cases[] = {
      // RI of the first byte 9.5 bits after its start (the write of SCON)
      {first_ri.substr(0, first_ri.find("w:")) + " sjmp $", SerialPace::kLine, 0, {0x141}, 0,
       "iram[30h]=41h RI=1 cycles>=918 cycles<=925", 0},
      // the bytes behind it come while RI is set: lost, the first stays
      {first_ri, SerialPace::kLine, 0, {0x141, 0x142, 0x143}, 4000, "iram[30h]=41h SBUF=41h", 2},
      // the sender that waits for RI loses none: they wait
      {first_ri, SerialPace::kWaitForRi, 0, {0x141, 0x142, 0x143}, 4000, "iram[30h]=41h SBUF=41h", 0},
      // a gap of 10 bits: the second RI at 9.5 + 0.5 + 10 + 9.5 bits
      {" mov tmod,#20h\n mov th1,#0fdh\n mov tl1,#0fdh\n setb tr1\n mov scon,#50h\n"
       "l: jnb ri,l\n clr ri\nm: jnb ri,m\n mov 30h,sbuf\n sjmp $",
       SerialPace::kLine, 10, {0x141, 0x142}, 0, "iram[30h]=42h cycles>=2838 cycles<=2850", 0},
      // mode 3 with SM2: the character of ninth bit 0 is passed over
      {" mov tmod,#20h\n mov th1,#0ffh\n setb tr1\n mov scon,#0f0h\nl: jnb ri,l\n mov a,sbuf\n sjmp $",
       SerialPace::kLine, 0, {0x031, 0x132}, 0, "A=32h RB8=1 RI=1", 0},
      // without SM2 both come, RB8 the ninth bit of each
      {" mov tmod,#20h\n mov th1,#0ffh\n setb tr1\n mov scon,#0d0h\nl: jnb ri,l\n clr ri\n mov c,rb8\n"
       " mov 30h,c\nm: jnb ri,m\n mov a,sbuf\n sjmp $",
       SerialPace::kLine, 0, {0x131, 0x032}, 0, "iram[26h]=1 A=32h RB8=0", 0},
  };
  for (const LineCase& c : cases) {
    Machine m = load_source(c.source);
    m.serial_pace = c.pace;
    m.serial_gap = c.gap;
    feed_serial9(m, c.line);
    RunLimits limits;
    limits.max_instructions = c.steps ? c.steps : 100000;
    run(m, limits);
    check_state(m, c.expect, c.source + " [" + stop_message(m) + "]");
    EXPECT_EQ(m.serial_lost, c.lost) << c.source;
  }
}

// A source asked as the program takes its characters: none yet for a
// while, then one, and the end; the run waits for them without a halt, and
// an endless one keeps no more than a character in the machine.
TEST(SimSerial, ASourceAskedAsTheProgramTakes) {
  struct Slow : SerialSource {
    std::vector<int32_t> line{'h', 'i'};
    std::size_t next_at = 0;
    int calls = 0;
    int32_t next() override {
      if (++calls % 1000 != 0) return kNotYet;
      return next_at < line.size() ? line[next_at++] : kEnd;
    }
  } slow;
  Machine m = load_source(
      " mov tmod,#20h\n mov th1,#0ffh\n mov scon,#50h\n setb tr1\n mov r0,#30h\n"
      "l: jnb ri,l\n clr ri\n mov @r0,sbuf\n inc r0\n sjmp l");
  m.serial_pace = SerialPace::kLine;
  m.serial_source = &slow;
  RunLimits limits;
  limits.max_instructions = 1000000;
  EXPECT_EQ(run(m, limits), Stop::kSteps);  // the loop waits on: no halt while the line may send
  check_state(m, "iram[30h]=68h iram[31h]=69h iram[32h]=0", "slow source");
  EXPECT_EQ(m.serial_source, nullptr);  // its end seen

  struct Endless : SerialSource {
    int32_t next() override { return 0x100 | 'z'; }
  } endless;
  m = load_source(" mov tmod,#20h\n mov th1,#0ffh\n mov scon,#50h\n setb tr1\nl: jnb ri,l\n clr ri\n sjmp l");
  m.serial_source = &endless;
  limits.max_instructions = 200000;
  run(m, limits);
  EXPECT_GT(m.sbuf_in, 0);
  EXPECT_LE(m.serial_in.size(), 1u);
}

TEST(SimSerial, Mode0AndMode2Send) {
  check_cases({
      {" mov sbuf,#55h\nl: jnb ti,l\n sjmp $", 0, "serial=\"U\" TI=1 cycles<=14"},
      {" mov scon,#80h\n mov sbuf,#55h\nl: jnb ti,l\n sjmp $", 0, "TI=1 cycles>=55 cycles<=60"},
  });
}

TEST(SimSerial, OtherModesAndTimer2AsBaudClock) {
  check_cases({
      // mode 0 receives once RI is clear and REN set: 8 bit times of one cycle
      {" mov scon,#10h\nl: jnb ri,l\n mov a,sbuf\n sjmp $", 0, "A=5Ah RI=1 RB8=0 cycles<=16", 0xFF, 0xFF, "Z"},
      // mode 3 with SM2: the ninth bit of a received byte is 1, so RI comes
      {" mov tmod,#20h\n mov th1,#0ffh\n mov scon,#0f0h\n setb tr1\nl: jnb ri,l\n mov a,sbuf\n sjmp $", 0,
       "A=31h RB8=1 RI=1", 0xFF, 0xFF, "1"},
      // mode 2 sends at a 64th of the oscillator: TI after 10 bits of 64 periods
      {" mov scon,#80h\n mov sbuf,#0\nl: jnb ti,l\n sjmp $", 0, "TI=1 cycles>=55 cycles<=60"},
      // the 8052's timer 2 as the baud clock (TCLK): 16 overflows a bit, 6 counts a cycle
      {" mov 0cah,#0ffh\n mov 0cbh,#0ffh\n mov 0cch,#0ffh\n mov 0cdh,#0ffh\n mov 0c8h,#14h\n mov scon,#40h\n mov sbuf,#41h\nl: jnb ti,l\n sjmp $", 0,
       "serial=\"A\" TI=1 cycles>=20 cycles<=45", 0xFF, 0xFF, "", Chip::k8052},
  });
}

// An interrupt already pending when IDL is set ends the idle at once: the
// chip enters idle, the interrupt wakes it, the routine runs and RETI
// returns to the instruction after the write of PCON, IDL clear.
TEST(SimIdle, AnInterruptAlreadyPendingEndsItAtOnce) {
  const std::string tail = " orl pcon,#1\n mov 31h,pcon\n inc 32h\n clr ea\n sjmp $";
  check_cases({
      // TF0 set before EA: the write of IE holds it back for one instruction
      {" ljmp main\n org 0bh\n inc 30h\n reti\nmain: setb tf0\n mov ie,#82h\n" + tail, 0,
       "iram[30h]=1 iram[31h]=0 iram[32h]=1 PCON=0 TF0=0"},
      // INT0 held low, level-triggered: the routine turns it off
      {" ljmp main\n org 3\n inc 30h\n clr ex0\n reti\nmain: mov ie,#81h\n" + tail, 0,
       "iram[30h]=1 iram[31h]=0 iram[32h]=1 PCON=0", 0xFF, 0xFB},
      // pending but masked by the routine in service: idle holds until its RETI, which never comes
      {" ljmp main\n org 0bh\n setb tf0\n" + tail + "\nmain: setb tf0\n mov ie,#82h\n nop\n sjmp $", 0,
       "PCON=1 iram[32h]=0 PC=10h"},
  });
}

TEST(SimIdle, EndsOnAnInterrupt) {
  Machine m = run_case({" ljmp main\n org 0bh\n inc 30h\n reti\nmain: mov tmod,#2\n setb tr0\n mov ie,#82h\n"
                        " orl pcon,#1\n mov 31h,#7\n clr ea\n orl pcon,#1\n nop"});
  EXPECT_EQ(m.stop, Stop::kIdle);
  check_state(m, "iram[30h]=1 iram[31h]=7", "idle");
}

// A run that pauses every few cycles, its serial bytes taken out at each
// pause, ends where the run without pauses ends, in the same state, with
// the same bytes sent: a program sending through timer 1 with timer 0
// interrupting and an idle spell, stopped by its cycles, its steps, a
// breakpoint or its halt.
TEST(SimSerial, APausedRunIsTheSameRun) {
  const std::string source =
      " ljmp main\n org 0bh\n inc 30h\n reti\nmain: mov tmod,#22h\n mov th1,#0ffh\n mov scon,#42h\n"
      " mov ie,#82h\n setb tr0\n setb tr1\n mov r7,#40\nsend: jnb ti,send\n clr ti\n inc a\n mov sbuf,a\n"
      " djnz r7,send\n orl pcon,#1\nwait: jnb ti,wait\n clr ea\nhere: sjmp here";
  struct Stops {
    uint64_t steps, cycles;
    bool breakpoint;
    Stop stop;
  } stops[] = {{0, 5000, false, Stop::kCycles},
               {333, 0, false, Stop::kSteps},
               {0, 0, true, Stop::kBreakpoint},
               {0, 0, false, Stop::kHalt}};
  for (const Stops& s : stops) {
    Machine whole = load_source(source);
    RunLimits limits;
    limits.max_instructions = s.steps;
    limits.max_cycles = s.cycles;
    if (s.breakpoint) limits.breakpoints = {0x2D};  // "wait", behind the idle spell
    const Stop stop = run(whole, limits);
    ASSERT_EQ(stop, s.stop);
    ASSERT_GT(whole.serial_sent, 0u);
    for (uint64_t pause : {1u, 3u, 64u, 1000u}) {
      Machine paused = load_source(source);
      std::string taken;
      int pauses = 0;
      limits.pause_cycles = pause;
      limits.pause = [&](Machine& m) {
        ++pauses;
        taken += m.serial_out;
        m.serial_out.clear();
      };
      EXPECT_EQ(run(paused, limits), stop) << pause;
      taken += paused.serial_out;
      paused.serial_out.clear();
      const std::string at = std::to_string(s.steps) + " steps, " + std::to_string(s.cycles) + " cycles, pauses of " +
                             std::to_string(pause);
      if (whole.cycles > 2 * pause) {
        EXPECT_GT(pauses, 1) << at;
      }
      EXPECT_EQ(taken, whole.serial_out) << at;
      whole.serial_out.clear();
      EXPECT_EQ(dump(paused, 12000000), dump(whole, 12000000)) << at;
      whole.serial_out = taken;
    }
  }
}

}  // namespace
}  // namespace kasm51::sim
