#include "board/machine_link.h"

namespace kasm51::board {

namespace {
constexpr uint8_t kPorts[4] = {sim::sfr::kP0, sim::sfr::kP1, sim::sfr::kP2, sim::sfr::kP3};

Ports latches_of(const sim::Machine& m) {
  Ports latch;
  for (std::size_t p = 0; p < 4; ++p) latch[p] = m.sfr[kPorts[p] - 0x80];
  return latch;
}

// The pins' levels: the latch ANDed with what the board and the rest of
// the outside pull low.
Ports levels_of(const Ports& latch, const Ports& drive, const Ports& held) {
  Ports levels;
  for (std::size_t p = 0; p < 4; ++p) levels[p] = static_cast<uint8_t>(latch[p] & drive[p] & held[p]);
  return levels;
}
}  // namespace

Ports BoardLink::drive_at(const sim::Machine& m) {
  board_.advance(m.cycles);
  drive_ = board_.drive();
  next_ = board_.next_event();
  if (trace_) trace_->pins(board_.now(), levels_of(latch_, drive_, held_));
  return drive_;
}

void BoardLink::stopped(const sim::Machine& m) { board_.advance(m.cycles); }

Ports BoardLink::start(const sim::Machine& m) {
  // Latches written from outside between runs (a debugger's write of P1)
  // reach the board too, at the cycle the machine is at.
  const Ports now = latches_of(m);
  for (int p = 0; p < 4; ++p) {
    const auto i = static_cast<std::size_t>(p);
    if (now[i] != latch_[i]) board_.latch_written(p, now[i], m.cycles);
  }
  latch_ = now;
  sent_ = m.serial_sent;
  look_at_line(m);
  return drive_at(m);
}

void BoardLink::look_at_line(const sim::Machine& m) {
  received_ = m.serial_received;
  coming_ = m.serial_in_next < m.serial_in.size() ? m.serial_in[m.serial_in_next] : uint16_t{0x8000};
}

Ports BoardLink::stepped(const sim::Machine& m, uint64_t began) {
  const Ports now = latches_of(m);
  // Nothing written and nothing due: the drive stays (the board's time
  // catches up at the next write or event, or when the run stops).
  if (now == latch_ && m.cycles < next_ && !trace_) return drive_;
  bool written = false;
  for (int p = 0; p < 4; ++p) {
    if (now[static_cast<std::size_t>(p)] != latch_[static_cast<std::size_t>(p)]) {
      board_.latch_written(p, now[static_cast<std::size_t>(p)], began + 1);
      written = true;
    }
  }
  latch_ = now;
  // The pins as the write left them, at the cycle it fell on.
  if (trace_ && written) trace_->pins(began + 1, levels_of(now, board_.drive(), held_));
  if (trace_ && m.serial_sent != sent_ && !m.serial_out.empty()) {
    trace_->serial_sent(m.cycles, static_cast<uint8_t>(m.serial_out.back()));
  }
  if (trace_ && m.serial_received != received_) {
    // The character just received; once the line's buffer was all taken
    // (and emptied) it is the one that was coming at the last look.
    if (m.serial_in_next > 0 && m.serial_in_next <= m.serial_in.size())
      trace_->serial_received(m.cycles, static_cast<uint8_t>(m.serial_in[m.serial_in_next - 1]));
    else if (coming_ != 0x8000)
      trace_->serial_received(m.cycles, static_cast<uint8_t>(coming_));
  }
  sent_ = m.serial_sent;
  look_at_line(m);
  return drive_at(m);
}

sim::Stop run_on_board(sim::Machine& m, Board& board, const sim::RunLimits& limits, PinSink* trace) {
  BoardLink link(board, trace);
  auto put = [&](const Ports& drive) {
    for (int p = 0; p < 4; ++p) {
      if (m.pin_drive[static_cast<std::size_t>(p)] != drive[static_cast<std::size_t>(p)]) {
        sim::set_pin_drive(m, p, drive[static_cast<std::size_t>(p)]);
      }
    }
  };
  put(link.start(m));
  uint64_t began = m.cycles;
  const sim::Stop why = sim::run(m, limits, [&](const sim::Machine&) {
    put(link.stepped(m, began));
    began = m.cycles;
  });
  link.stopped(m);
  return why;
}

}  // namespace kasm51::board
