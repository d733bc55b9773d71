#include "board/machine_link.h"

namespace kasm51::board {

namespace {
constexpr uint8_t kPorts[4] = {sim::sfr::kP0, sim::sfr::kP1, sim::sfr::kP2, sim::sfr::kP3};

Ports latches_of(const sim::Machine& m) {
  Ports latch;
  for (std::size_t p = 0; p < 4; ++p) latch[p] = m.sfr[kPorts[p] - 0x80];
  return latch;
}

void drive_pins(sim::Machine& m, const Board& board, VcdTrace* trace) {
  const Ports drive = board.drive();
  Ports levels;
  for (int p = 0; p < 4; ++p) {
    if (m.pin_drive[static_cast<std::size_t>(p)] != drive[static_cast<std::size_t>(p)]) {
      sim::set_pin_drive(m, p, drive[static_cast<std::size_t>(p)]);
    }
    levels[static_cast<std::size_t>(p)] = sim::port_pins(m, p);
  }
  if (trace) trace->pins(board.now(), levels);
}
}  // namespace

sim::Stop run_on_board(sim::Machine& m, Board& board, const sim::RunLimits& limits, VcdTrace* trace) {
  Ports latch = latches_of(m);
  uint64_t sent = m.serial_sent;
  std::size_t received = m.serial_in_next;
  uint64_t before = m.cycles;
  board.advance(m.cycles);
  drive_pins(m, board, trace);
  auto on_step = [&](const sim::Machine&) {
    const Ports now = latches_of(m);
    bool written = false;
    for (int p = 0; p < 4; ++p) {
      if (now[static_cast<std::size_t>(p)] != latch[static_cast<std::size_t>(p)]) {
        board.latch_written(p, now[static_cast<std::size_t>(p)], before + 1);
        written = true;
      }
    }
    latch = now;
    if (trace && written) {
      // The pins as the write left them, at the cycle it fell on.
      const Ports drive = board.drive();
      Ports levels;
      for (std::size_t p = 0; p < 4; ++p) levels[p] = static_cast<uint8_t>(now[p] & drive[p]);
      trace->pins(before + 1, levels);
    }
    if (trace && m.serial_sent != sent && !m.serial_out.empty()) {
      trace->serial_sent(m.cycles, static_cast<uint8_t>(m.serial_out.back()));
    }
    if (trace && m.serial_in_next != received && m.serial_in_next <= m.serial_in.size()) {
      trace->serial_received(m.cycles, m.serial_in[m.serial_in_next - 1]);
    }
    sent = m.serial_sent;
    received = m.serial_in_next;
    board.advance(m.cycles);
    drive_pins(m, board, trace);
    before = m.cycles;
  };
  return sim::run(m, limits, on_step);
}

}  // namespace kasm51::board
