// libFuzzer target: the simulator on any code memory and any pins. The
// input's first bytes choose the chip, the outside drive of the four
// ports, the budgets and a breakpoint; the rest is loaded as code memory
// from 0000h (and its tail, when there is one, a second time at an address
// of its own choosing, so that code far from 0000h runs too); the bytes
// also arrive on the serial line. The machine then runs in a few calls of
// run() and step(), each bounded.
//
// Besides the sanitizers' own checks, properties that hold for every
// program are checked; a violation aborts, so libFuzzer keeps the input:
// a call never goes past its budget, P is the parity of A after every
// instruction, SP and PC stay what the stored bytes allow, a stop says why,
// and a run that pauses every few cycles, its serial bytes taken out at
// each pause, ends where the same run without pauses ends.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "sim/dump.h"
#include "sim/machine.h"

namespace {

namespace sim = kasm51::sim;

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "sim_fuzzer: property violated: %s\n", what);
  std::abort();
}

// The header's bytes, then the code.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
};

void check_parity(const sim::Machine& m) {
  const uint8_t a = m.sfr[sim::sfr::kAcc - 0x80];
  const uint8_t psw = m.sfr[sim::sfr::kPsw - 0x80];
  require((psw & 1) == (std::popcount(a) & 1), "P is the parity of A");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t flags = in.next();
  const sim::Chip chip = (flags & 1) ? sim::Chip::k8052 : sim::Chip::k8051;
  uint8_t drive[4];
  for (uint8_t& d : drive) d = in.next();
  // Budgets small enough for a run to take well under the fuzzer's
  // timeout: up to 4095 instructions and 16383 cycles.
  const uint64_t steps = (in.next() | (in.next() << 8)) & 0x0FFF;
  const uint64_t cycles = (in.next() | (in.next() << 8)) & 0x3FFF;
  const uint16_t breakpoint = static_cast<uint16_t>(in.next() | (in.next() << 8));
  const uint16_t far = static_cast<uint16_t>(in.next() | (in.next() << 8));

  sim::Machine m;
  sim::reset(m, chip);
  const std::span<const uint8_t> code(data + in.at, size - in.at);
  sim::load(m, 0, code);
  if (code.size() > 16) sim::load(m, far, code.subspan(code.size() / 2));
  for (int port = 0; port < 4; ++port) sim::set_pin_drive(m, port, drive[port]);
  if (flags & 2) sim::feed_serial(m, code.first(code.size() < 64 ? code.size() : 64));

  // A run bounded by instructions, then one by cycles with a breakpoint.
  sim::RunLimits by_steps;
  by_steps.max_instructions = steps ? steps : 1;
  uint64_t before = m.instructions;
  sim::Stop stop = sim::run(m, by_steps);
  require(m.instructions - before <= by_steps.max_instructions, "run keeps its instruction budget");
  require(!sim::stop_message(m).empty(), "a stop says why");
  check_parity(m);

  if (stop == sim::Stop::kSteps || stop == sim::Stop::kBreakpoint) {
    sim::RunLimits by_cycles;
    by_cycles.max_cycles = cycles ? cycles : 1;
    by_cycles.breakpoints.push_back(breakpoint);
    const uint64_t cycles_before = m.cycles;
    sim::Machine paused = m;
    stop = sim::run(m, by_cycles);
    // The last instruction may end past the budget: at most its 4 cycles
    // and an interrupt's entry (2).
    require(m.cycles - cycles_before <= by_cycles.max_cycles + 6, "run keeps its cycle budget");
    check_parity(m);

    std::string taken = paused.serial_out;
    paused.serial_out.clear();
    by_cycles.pause_cycles = 1 + (breakpoint & 63);
    by_cycles.pause = [&taken](sim::Machine& p) {
      taken += p.serial_out;
      p.serial_out.clear();
    };
    require(sim::run(paused, by_cycles) == stop, "a paused run stops as the run without pauses");
    taken += paused.serial_out;
    paused.serial_out = taken;
    require(taken == m.serial_out && sim::dump(paused, 12000000) == sim::dump(m, 12000000),
            "a paused run ends in the state of the run without pauses");
  }

  // Single steps, with the pins changing under them.
  for (int i = 0; i < 64 && (flags & 4); ++i) {
    if (i % 16 == 8) sim::set_pin_drive(m, 3, static_cast<uint8_t>(drive[3] ^ (1u << (i / 16))));
    const uint16_t pc = m.pc;
    before = m.instructions;
    stop = sim::step(m);
    require(m.instructions - before <= 1, "step executes at most one instruction");
    if (m.instructions - before == 1) {
      check_parity(m);
      require(m.last.address == pc, "the last instruction is the one that was at PC");
    }
  }

  const std::string text = sim::dump(m, 12000000);
  require(text.rfind("stop: ", 0) == 0, "the dump starts with the stop");
  for (int port = 0; port < 4; ++port) {
    const uint8_t pins = sim::port_pins(m, port);
    require((pins & ~drive[port] & 0xFF) == 0 || port == 3,
            "a pin driven low outside reads low");
  }
  return 0;
}
