/*
 * Runs small 8051 programs on the simulator and compares the registers, flags, memory and counters
 * they leave with expected values. Many tests hand rows to check_cases: the source, the number of
 * instructions to execute and the expected state as text; the rows with 0 for the number end in a
 * jump to itself and run until that halts. Further fields give the levels on the pins of P1 and
 * P3, the serial input and the chip. Tests that drive a Machine themselves reset it or load a
 * source first, then call step or run and look at the stop reason, the counters or the record of
 * the last instruction.
 */
#include "sim/machine.h"

#include <gtest/gtest.h>

#include "isa/instructions.h"
#include "sim_support.h"

namespace kasm51::sim {
namespace {

// AC is the carry out of bit 3 and OV the signed overflow, so they move independently of CY: 7Fh+1
// is 127+1, which sets OV and AC but not CY, while 80h+80h sets CY and OV but not AC. In the last
// two rows the incoming carry alone makes the low digit overflow.
TEST(SimCore, AddAndAddcFlags) {
  check_cases({
      {" mov a,#0f0h\n add a,#20h", 2, "A=10h CY=1 AC=0 OV=0 P=1"},
      {" mov a,#7fh\n add a,#1", 2, "A=80h CY=0 AC=1 OV=1 P=1"},
      {" mov a,#80h\n add a,#80h", 2, "A=0 CY=1 AC=0 OV=1 P=0"},
      {" setb c\n mov a,#0fh\n addc a,#0", 3, "A=10h CY=0 AC=1 OV=0"},
      {" setb c\n mov a,#0ffh\n mov r3,#0\n addc a,r3", 4, "A=0 CY=1 AC=1 OV=0"},
  });
}

// SUBB has no form without borrow, so each row sets or clears C first. In the last row 35h-15h-1
// is 1Fh: the low digits are equal, and the borrow taken in is what sets AC.
TEST(SimCore, SubbBorrowAuxiliaryAndOverflow) {
  check_cases({
      {" clr c\n mov a,#10h\n subb a,#1", 3, "A=0Fh CY=0 AC=1 OV=0"},
      {" setb c\n mov a,#0\n subb a,#0", 3, "A=0FFh CY=1 AC=1 OV=0"},
      {" clr c\n mov a,#80h\n subb a,#1", 3, "A=7Fh CY=0 AC=1 OV=1"},
      {" clr c\n mov a,#7fh\n subb a,#0ffh", 3, "A=80h CY=1 AC=0 OV=1"},
      {" setb c\n mov a,#35h\n mov 30h,#15h\n subb a,30h", 4, "A=1Fh CY=0 AC=1 OV=0"},
  });
}

// DA adds 6 when the low digit is above 9 or AC is set, then 60h when the high digit is above 9 or
// CY is set. 38h+49h gives 81h with AC, hence 87h; 99h+1 gives 9Ah, which passes through A0h to 0
// with CY.
TEST(SimCore, DecimalAdjust) {
  check_cases({
      {" mov a,#38h\n add a,#49h\n da a", 3, "A=87h CY=0"},
      {" mov a,#99h\n add a,#1\n da a", 3, "A=0 CY=1"},
      {" mov a,#80h\n add a,#80h\n da a", 3, "A=60h CY=1"},
      {" clr c\n mov a,#9ah\n da a", 3, "A=0 CY=1"},
      {" setb c\n mov a,#12h\n da a", 3, "A=72h CY=1"},  // a carry from before stays and adds 60h
      {" mov a,#15h\n setb c\n addc a,#27h\n da a", 4, "A=43h CY=0"},
  });
}

// Both instructions clear CY, which the setb c before them makes visible. MUL sets OV when the
// product needs B: 80h*2 is 100h, so B=1. 251/18 leaves quotient 13 in A and remainder 17 in B; a
// division by 0 sets OV and here leaves A and B as they were.
TEST(SimCore, MulAndDiv) {
  check_cases({
      {" mov a,#80h\n mov b,#2\n mul ab", 3, "A=0 B=1 OV=1 CY=0"},
      {" mov a,#10\n mov b,#20\n setb c\n mul ab", 4, "A=0C8h B=0 OV=0 CY=0"},
      {" mov a,#251\n mov b,#18\n setb c\n div ab", 4, "A=0Dh B=11h OV=0 CY=0"},
      {" mov a,#12h\n mov b,#0\n setb c\n div ab", 4, "A=12h B=0 OV=1 CY=0"},
  });
}

TEST(SimCore, Rotates) {
  check_cases({
      {" mov a,#81h\n clr c\n rlc a", 3, "A=02h CY=1"},
      {" mov a,#81h\n setb c\n rrc a", 3, "A=0C0h CY=1"},
      {" mov a,#81h\n rl a", 2, "A=03h"},
      {" mov a,#81h\n rr a", 2, "A=0C0h"},
      {" mov a,#12h\n swap a", 2, "A=21h"},
  });
}

// CJNE sets CY when the first operand is below the second, unsigned, whether or not it jumps. R1
// stays 0 if the jump was taken, since it skips the mov r1; x is at 7 because the instructions
// before it take 2+3+2 bytes.
TEST(SimCore, CompareAndJumpSetsCarry) {
  check_cases({
      {" mov a,#5\n cjne a,#6,x\n mov r1,#1\nx: sjmp x", 0, "CY=1 R1=0 PC=7"},
      {" mov a,#6\n cjne a,#6,x\n mov r1,#1\nx: sjmp x", 0, "CY=0 R1=1"},
      {" mov r3,#7\n mov 30h,#7\n mov a,#7\n cjne a,30h,x\n cjne r3,#8,x\n mov r1,#1\nx: sjmp x", 0, "CY=1 R1=0"},
      {" mov r0,#30h\n mov 30h,#9\n cjne @r0,#8,x\n mov r1,#1\nx: sjmp x", 0, "CY=0 R1=0"},
  });
}

// The cycle counts include the final sjmp, executed once: 2 for mov b, three times 2 for djnz and
// 2 for sjmp make 10. INC DPL does not carry into DPH, whereas INC DPTR counts all 16 bits.
TEST(SimCore, DjnzAndIncOnSfrs) {
  check_cases({
      {" mov b,#3\nl: djnz b,l\n sjmp $", 0, "B=0 cycles=10"},
      {" mov dpl,#0ffh\n inc dpl", 2, "DPL=0 DPH=0"},
      {" mov dptr,#00ffh\n inc dptr", 2, "DPTR=0100h"},
      {" mov a,#0ffh\n inc a", 2, "A=0 P=0"},
      {" mov sp,#20h\n dec sp\n inc b", 3, "SP=1Fh B=1"},
      {" mov r5,#2\nl: djnz r5,l\n sjmp $", 0, "R5=0 cycles=7"},
  });
}

// PUSH raises SP before it reads its operand, so push sp stores 31h, the new value. POP SP writes
// the byte it read and then lowers SP, so 55h becomes 54h. A call pushes the low byte of the
// return address first.
TEST(SimCore, PushAndPopOfSpAndAcc) {
  check_cases({
      {" mov sp,#30h\n push sp", 2, "SP=31h iram[31h]=31h"},
      {" mov sp,#30h\n mov 30h,#55h\n pop sp", 3, "SP=54h"},
      {" mov a,#12h\n push acc\n mov a,#0\n pop acc", 4, "A=12h SP=07h iram[08h]=12h"},
      {" lcall sub\n sjmp $\nsub: ret", 1, "SP=09h iram[08h]=03h iram[09h]=0 PC=5"},
      {" acall sub\n sjmp $\nsub: mov a,#9\n ret", 0, "A=9 SP=07h PC=2"},
  });
}

// MOVC with PC adds A to the address of the next instruction: 3+3 is 6, the second byte of the db.
// Code memory that was not loaded reads as FFh.
TEST(SimCore, CodeMemoryReadsAndIndirectJumps) {
  check_cases({
      {" mov a,#3\n movc a,@a+pc\n sjmp $\n db 11h,22h", 2, "A=22h"},
      {" mov dptr,#tab\n mov a,#1\n movc a,@a+dptr\n sjmp $\ntab: db 5,6", 3, "A=6"},
      {" mov dptr,#8000h\n clr a\n movc a,@a+dptr", 3, "A=0FFh"},
      {" mov dptr,#t\n mov a,#2\n jmp @a+dptr\nt: mov r0,#1\n mov r1,#2\n sjmp $", 0, "R0=0 R1=2"},
  });
}

// RS1 and RS0 choose the bank, so R7 with PSW=18h lies at 18h+7=1Fh. Bits 0 to 7Fh lie in iram 20h
// to 2Fh. In the JBC row the target is also the next instruction, so the cleared bit is the real
// check there.
TEST(SimCore, RegisterBanksAndBits) {
  check_cases({
      {" setb rs0\n mov r0,#5", 2, "iram[08h]=5 R0=5 iram[0]=0"},
      {" mov psw,#18h\n mov r7,#9", 2, "iram[1Fh]=9"},
      {" setb c\n mov rs1,c\n mov r0,#1", 3, "iram[10h]=1 RS1=1"},
      {" setb 0\n jbc 0,x\nx: nop", 2, "iram[20h]=0 PC=5"},
      {" setb 7fh\n mov c,7fh\n cpl 7fh", 3, "iram[2Fh]=0 CY=1"},
      {" setb c\n anl c,/acc.0", 2, "CY=1"},
      {" setb c\n anl c,acc.0", 2, "CY=0"},
      {" mov 30h,#0f0h\n orl 30h,#0fh\n xrl 30h,#3\n anl 30h,#7eh", 4, "iram[30h]=7Ch"},
      {" mov a,#1\n mov r2,#2\n xch a,r2", 3, "A=2 R2=1"},
      {" mov r0,#30h\n mov 30h,#12h\n mov a,#0abh\n xchd a,@r0", 4, "A=0A2h iram[30h]=1Bh"},
  });
}

TEST(SimCore, ExternalMemory) {
  check_cases({
      {" mov dptr,#1234h\n mov a,#5ah\n movx @dptr,a\n clr a\n movx a,@dptr", 5, "A=5Ah xram[1234h]=5Ah"},
      {" mov p2,#12h\n mov r0,#34h\n mov a,#77h\n movx @r0,a", 4, "xram[1234h]=77h"},
  });
}

TEST(SimCore, IndirectUpperRamOnlyOnThe8052) {
  // Address 90h means P1 when direct and upper RAM when indirect. The 8051 has no RAM there, so
  // the indirect write is lost and the read gives 0; on the 8052 the 5 survives the direct write
  // of 7 to P1.
  const std::string src = " mov r0,#90h\n mov @r0,#5\n mov 90h,#7\n mov a,@r0";
  check_cases({{src, 4, "A=0 iram[90h]=0 P1=7"},
               {src, 4, "A=5 iram[90h]=5 P1=7", 0xFF, 0xFF, "", Chip::k8052}});
}

// The fourth field drives the pins of P1. Plain reads see the pins, but instructions that modify
// the port start from the latch: inc p1 with all pins low gives FFh+1=0, where reading the pins
// would have given 1.
TEST(SimPorts, ReadModifyWriteReadsTheLatch) {
  check_cases({
      {" mov a,p1", 1, "A=0F0h P1=0FFh", 0xF0},
      {" anl p1,#0feh\n mov a,p1", 2, "A=0F0h P1=0FEh", 0xF0},
      {" cpl p1.7\n mov c,p1.7", 2, "P1=7Fh CY=0", 0x7F},
      {" inc p1", 1, "P1=0", 0x00},
      {" mov c,p1.0\n mov b,c\n", 2, "CY=0", 0xFE},
  });
}

TEST(SimStops, MessagesAndPlaces) {
  struct StopCase {
    std::string source;
    Stop stop;
    std::string message;
  };
  // A halt names the address of the jump to itself, but idle and power down name the next
  // instruction: the ORL at 0 takes three bytes, hence 0003h.
  const StopCase cases[] = {
      {" nop\n db 0a5h", Stop::kUndefinedOpcode, "undefined opcode A5h at 0001h"},
      {" nop\n sjmp $", Stop::kHalt, "halted at 0001h"},
      {" nop\nx: ajmp x", Stop::kHalt, "halted at 0001h"},
      {" org 100h\nx: ljmp x", Stop::kHalt, "halted at 0100h"},
      {" orl pcon,#1\n nop", Stop::kIdle, "idle at 0003h"},
      {" orl pcon,#2\n nop", Stop::kPowerDown, "power down at 0003h"},
  };
  for (const StopCase& c : cases) {
    Machine m = run_case({c.source});
    EXPECT_EQ(m.stop, c.stop) << c.source;
    EXPECT_EQ(stop_message(m), c.message) << c.source;
  }
}

// A jump to itself counts as a halt only when no interrupt can end it. Here the third interrupt
// clears EA, and the same sjmp then halts although the timer still runs.
TEST(SimStops, TimerThatCanStillInterruptIsNoHalt) {
  // The loop runs until the timer's interrupt has been taken three times.
  Machine m = run_case({" ljmp main\n org 0bh\n inc 30h\n mov a,30h\n cjne a,#3,r\n clr ea\nr: reti\n"
                        "main: mov tmod,#2\n setb tr0\n mov ie,#82h\n sjmp $"});
  EXPECT_EQ(m.stop, Stop::kHalt);
  check_state(m, "iram[30h]=3 EA=0", "timer loop");
}

TEST(SimRun, LimitsAndBreakpoints) {
  Machine m = load_source(" nop\n nop\nbrk: nop\n sjmp $");
  RunLimits limits;
  limits.breakpoints = {2};
  EXPECT_EQ(run(m, limits), Stop::kBreakpoint);
  EXPECT_EQ(m.pc, 2);
  EXPECT_EQ(stop_message(m), "breakpoint at 0002h");
  EXPECT_EQ(run(m, limits), Stop::kHalt);  // a run leaves its breakpoint first
  // The reset sets the counters back to 0, so the absolute counts checked below hold.
  reset(m);
  RunLimits one_step;
  one_step.max_instructions = 1;
  EXPECT_EQ(run(m, one_step), Stop::kSteps);
  EXPECT_EQ(m.instructions, 1u);
  reset(m);
  RunLimits two_cycles;
  two_cycles.max_cycles = 2;
  EXPECT_EQ(run(m, two_cycles), Stop::kCycles);
  EXPECT_EQ(m.cycles, 2u);
  EXPECT_EQ(stop_message(m), "cycle limit at 0002h");
}

TEST(SimRun, ResetStateAndCodeReadsFFh) {
  Machine m;
  reset(m);
  check_state(m, "P0=0FFh P1=0FFh P2=0FFh P3=0FFh SP=7 A=0 PSW=0 IE=0 IP=0 TMOD=0 SCON=0 PC=0 cycles=0",
              "reset");
  EXPECT_EQ(m.code[0x1234], 0xFF);
  EXPECT_EQ(m.xram[0x1234], 0);
}

// Every opcode reads as many bytes as the instruction table says (with
// operands of 0 a relative jump lands on the next instruction), and
// counts its machine cycles.
TEST(SimCore, LengthsAndCyclesFollowTheTable) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  // Opcodes without a table entry are skipped, and so are the calls, returns and absolute jumps,
  // which do not go on to the next instruction.
  for (int op = 0; op < 256; ++op) {
    const isa::OperandForm* form = isa::form_of_opcode(static_cast<uint8_t>(op));
    if (!form) continue;
    const std::string_view mn = form->mnemonic;
    if (mn == "ajmp" || mn == "acall" || mn == "ljmp" || mn == "lcall" || mn == "ret" || mn == "reti" ||
        mn == "jmp")
      continue;
    // A new machine for each opcode makes m.cycles the count of this one instruction.
    Machine m;
    reset(m);
    const uint8_t bytes[] = {static_cast<uint8_t>(op), 0, 0};
    load(m, 0x100, bytes);
    m.pc = 0x100;
    step(m);
    EXPECT_EQ(m.pc, 0x100 + form->bytes) << std::hex << op;
    EXPECT_EQ(m.cycles, form->cycles) << std::hex << op;
    EXPECT_EQ(m.last.length, form->bytes) << std::hex << op;
  }
}

TEST(SimStep, RecordsWhatChanged) {
  Machine m = load_source(" mov r0,#5\n mov dptr,#100h\n mov a,#1\n movx @dptr,a");
  m.record_changes = true;
  step(m);
  ASSERT_EQ(m.last.changes.size(), 1u);
  EXPECT_EQ(m.last.changes[0].space, Space::kIram);
  EXPECT_EQ(m.last.changes[0].after, 5);
  // The record holds the last step alone, so after these three steps it describes the movx, at
  // 2+3+2=7.
  step(m);
  step(m);
  step(m);
  ASSERT_EQ(m.last.changes.size(), 1u);
  EXPECT_EQ(m.last.changes[0].space, Space::kXram);
  EXPECT_EQ(m.last.changes[0].address, 0x100);
  EXPECT_EQ(m.last.address, 7);
  EXPECT_EQ(m.last.bytes[0], 0xF0);
}

}  // namespace
}  // namespace kasm51::sim

namespace kasm51::sim {
namespace {

// Any bytes as code, any pins, either chip, with traces and breakpoints:
// every call comes back within its budget (the sanitizer builds run this
// for undefined behaviour).
TEST(SimRobust, RandomCodeComesBackWithinItsBudget) {
  // A xorshift generator with a fixed seed gives the same programs on every run. The seed must not
  // be 0, because the shifts and XORs would then yield 0 for ever.
  uint64_t seed = 0x8051;
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int program = 0; program < 300; ++program) {
    Machine m;
    reset(m, program % 2 ? Chip::k8052 : Chip::k8051);
    std::vector<uint8_t> code(512);
    for (uint8_t& b : code) {
      b = static_cast<uint8_t>(next());
      // A5h is the undefined opcode that stops a run, so it is replaced by a NOP to let programs
      // get further.
      if (b == 0xA5) b = 0;
    }
    load(m, 0, code);
    load(m, static_cast<uint16_t>(next()), code);
    for (int p = 0; p < 4; ++p) set_pin_drive(m, p, static_cast<uint8_t>(next()));
    const uint8_t in[] = {1, 2, 3};
    feed_serial(m, in);
    m.record_changes = program % 3 == 0;
    RunLimits limits;
    limits.max_instructions = 2000;
    // A limit of 0 means no limit. The chip, recording, cycle limit and breakpoint depend on
    // different remainders of the program number, so they occur in varying combinations.
    limits.max_cycles = program % 5 == 0 ? 3000 : 0;
    if (program % 4 == 0) limits.breakpoints = {static_cast<uint16_t>(next() & 0x1FF)};
    const uint64_t cycles = m.cycles, instructions = m.instructions;
    run(m, limits);
    EXPECT_LE(m.instructions - instructions, 2000u);
    if (limits.max_cycles) {
      // The margin leaves room for an instruction that begins below the limit and ends past it.
      EXPECT_LE(m.cycles - cycles, 3000u + 8);
    }
    // Stepping must also work after a run has ended, whatever stopped it.
    for (int i = 0; i < 50; ++i) step(m);
    (void)stop_message(m);
  }
}

}  // namespace
}  // namespace kasm51::sim
