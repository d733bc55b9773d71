// The page's logic analyzer on its machine: while it records, the pins
// over time go into a pin history (board/pin_history.h), fed by a board's
// link on the session (board/machine_link.h). With no board of the page's
// on the pins, a link with an empty board is attached only while the
// analyzer records: an attached outside makes the machine run instruction
// by instruction. From the history: windows of changes for drawing, the
// nearest change of a signal, the VCD file. Plain C++, so the native test
// suite checks it too; web_api.cpp hands it to the worker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/board.h"
#include "board/machine_link.h"
#include "board/pin_history.h"
#include "sim/session.h"

namespace kasm51::web {

class PinRecorder {
 public:
  explicit PinRecorder(std::size_t capacity = board::PinHistory::kDefaultCapacity) : history_(capacity) {}

  // Recording on or off; on, the history starts empty from the machine's
  // state now.
  // `board_link`: the page's board on the pins, as for attach().
  void record(sim::Session& session, bool on, board::BoardLink* board_link = nullptr);
  bool recording() const { return recording_; }
  // The recording's part of what is on the session's pins: with the
  // page's board there (`board_link`, attached), the board's link feeds
  // the history while it records; else the recorder's own link while it
  // records, else nothing. Called after each load and reset of the
  // session (which detach whatever was attached) and each change of the
  // board; the history starts again, as the machine's time does.
  void attach(sim::Session& session, board::BoardLink* board_link = nullptr);
  // The session's own outside drive changed (a switch of the page's).
  void drive_changed(const sim::Session& session, board::BoardLink* board_link = nullptr);

  const board::PinHistory& history() const { return history_; }

 private:
  bool recording_ = false;
  board::PinHistory history_;
  std::optional<board::Board> board_;  // without parts, while recording
  std::optional<board::BoardLink> link_;
};

// The data the page's worker reads, little-endian float64s (each count
// the page meets is exact in one):
//   a window: kept, dropped, begins (-1: nothing kept), the start's
//   levels (P0 | P1 << 8 | P2 << 16 | P3 << 24), the rows' count, the
//   bytes' count; then each row: cycle, last, levels, changed, count;
//   then each byte: cycle, 1 sent | 2 received, the byte.
// `pins` and `serial` (1 sent, 2 received) choose the signals.
std::string window_bytes(const board::PinHistory& history, uint64_t from, uint64_t to, uint32_t pins, int serial,
                         std::size_t most);
// The cycle of the nearest change of a chosen signal after (or before)
// `cycle`, or -1.
double nearest_change(const board::PinHistory& history, uint64_t cycle, uint32_t pins, int serial, bool forward);

}  // namespace kasm51::web
