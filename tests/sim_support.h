// The simulator's tests write their programs as sources: assembled by the
// library, loaded into a machine reset with a few outside conditions, run,
// and checked with the items of kasm51-sim --expect.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sim/machine.h"
#include "tools/sim_expect.h"
#include "tools/sim_program.h"

namespace kasm51::sim {

struct SimCase {
  SimCase(std::string source_in, uint64_t steps_in = 0, std::string expect_in = "",
          uint8_t p1 = 0xFF, uint8_t p3 = 0xFF, std::string serial = "", Chip chip_in = Chip::k8051)
      : source(std::move(source_in)), steps(steps_in), expect(std::move(expect_in)), p1_drive(p1),
        p3_drive(p3), serial_in(std::move(serial)), chip(chip_in) {}
  std::string source;  // lines of the program
  uint64_t steps;      // instructions to run; 0: until the machine stops
  std::string expect;  // --expect items
  uint8_t p1_drive;    // outside drive of P1 and P3
  uint8_t p3_drive;
  std::string serial_in;
  Chip chip;
};

// Two machines alike: their whole state, the serial line's both ways and,
// when `stops`, why and where they stopped.
inline void expect_same(const Machine& a, const Machine& b, const std::string& what, bool stops = true) {
  EXPECT_EQ(a.pc, b.pc) << what;
  EXPECT_EQ(a.cycles, b.cycles) << what;
  EXPECT_EQ(a.instructions, b.instructions) << what;
  EXPECT_EQ(a.iram, b.iram) << what;
  EXPECT_EQ(a.sfr, b.sfr) << what;
  EXPECT_TRUE(a.xram == b.xram) << what;
  EXPECT_EQ(a.serial_out, b.serial_out) << what;
  EXPECT_EQ(a.serial_in_next, b.serial_in_next) << what;
  EXPECT_EQ(a.in_service, b.in_service) << what;
  EXPECT_EQ(a.idle, b.idle) << what;
  EXPECT_EQ(a.tx_left, b.tx_left) << what;
  EXPECT_EQ(a.rx_left, b.rx_left) << what;
  EXPECT_EQ(a.rx_rest, b.rx_rest) << what;
  EXPECT_EQ(a.serial_lost, b.serial_lost) << what;
  if (stops) {
    EXPECT_EQ(a.stop, b.stop) << what;
    EXPECT_EQ(a.stop_pc, b.stop_pc) << what;
  }
}

inline Machine load_source(const std::string& source, Chip chip = Chip::k8051) {
  Machine m;
  SimProgram program;
  EXPECT_TRUE(assemble_source("t.asm", source, program)) << program.console;
  reset(m, chip);
  for (const hex::HexSegment& s : program.segments) load(m, s.address, s.bytes);
  return m;
}

inline Machine run_case(const SimCase& c) {
  Machine m = load_source(c.source, c.chip);
  set_pin_drive(m, 1, c.p1_drive);
  set_pin_drive(m, 3, c.p3_drive);
  const std::vector<uint8_t> in(c.serial_in.begin(), c.serial_in.end());
  feed_serial(m, in);
  RunLimits limits;
  limits.max_instructions = c.steps ? c.steps : 1000000;
  run(m, limits);
  return m;
}

inline void check_state(const Machine& m, const std::string& expect, const std::string& label) {
  std::vector<ExpectItem> items;
  std::string error;
  ASSERT_TRUE(parse_expect(expect, m.chip, items, error)) << error;
  for (const std::string& f : failed_expectations(m, items)) ADD_FAILURE() << label << ": " << f;
}

inline void check_cases(const std::vector<SimCase>& cases) {
  for (const SimCase& c : cases) {
    const Machine m = run_case(c);
    check_state(m, c.expect, c.source + " [" + stop_message(m) + "]");
  }
}

}  // namespace kasm51::sim
