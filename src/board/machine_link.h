// The board on a machine's pins. BoardLink is what a session attaches
// (sim::Outside): after each instruction it tells the board each change
// of a port latch at the cycle the write falls on (the end of the
// instruction's first machine cycle), lets the board's time pass to the
// machine's cycle and answers what the parts pull low, which the session
// puts on the pins before the next instruction reads them. The serial
// bytes and the pins go to a trace (a VCD trace, the page's pin history)
// when one is given. Reads the machine; writes the board and the trace.
#pragma once

#include "board/board.h"
#include "board/vcd.h"
#include "sim/machine.h"
#include "sim/session.h"

namespace kasm51::board {

class BoardLink : public sim::Outside {
 public:
  // `board` and `trace` (null: none) outlive the link. The board should
  // start with the machine, both at reset. `held`: what the session's own
  // outside drive pulls low, for the pins' levels in the trace.
  explicit BoardLink(Board& board, PinSink* trace = nullptr, const Ports& held = kReleased)
      : board_(board), trace_(trace), held_(held) {}
  // The session's own outside drive changed (a switch of the page's).
  void hold(const Ports& held) { held_ = held; }
  // Where the pins go from the next run on (null: nowhere).
  void set_sink(PinSink* sink) { trace_ = sink; }

  std::array<uint8_t, 4> start(const sim::Machine& m) override;
  std::array<uint8_t, 4> stepped(const sim::Machine& m, uint64_t began) override;
  uint64_t next_event() const override { return board_.next_event(); }
  void stopped(const sim::Machine& m) override;

 private:
  // The board's drive at the machine's cycle, and the pins it leaves in the trace.
  Ports drive_at(const sim::Machine& m);

  Board& board_;
  PinSink* trace_;
  Ports held_;
  Ports drive_ = kReleased;  // the board's drive as last asked
  uint64_t next_ = 0;        // the board's next event as last asked
  Ports latch_ = kReleased;
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
  // The receiver's character on the line as last looked at (bit 15: none):
  // the one received when the line's buffer was emptied behind it.
  uint16_t coming_ = 0x8000;
  void look_at_line(const sim::Machine& m);
};

// As sim::run, with the board on the pins (and every pin's level in
// `trace`, when not null), on a machine without a session.
sim::Stop run_on_board(sim::Machine& m, Board& board, const sim::RunLimits& limits, PinSink* trace = nullptr);

}  // namespace kasm51::board
