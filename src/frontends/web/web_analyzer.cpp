#include "web_analyzer.h"

#include <cstring>

namespace kasm51::web {

namespace {
board::Ports held_of(const sim::Session& s) {
  board::Ports held;
  for (int p = 0; p < 4; ++p) held[static_cast<std::size_t>(p)] = s.drive(p);
  return held;
}

double packed(const board::Ports& p) {
  return static_cast<double>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void put(std::string& out, double v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}

board::PinChoice choice_of(uint32_t pins, int serial) {
  board::PinChoice c;
  c.pins = pins;
  c.sent = (serial & 1) != 0;
  c.received = (serial & 2) != 0;
  return c;
}
}  // namespace

void PinRecorder::attach(sim::Session& session, board::BoardLink* board_link) {
  if (link_ && session.attached() == &*link_) session.attach(nullptr);
  link_.reset();
  board_.reset();
  history_.clear();
  if (board_link) {
    board_link->set_sink(recording_ ? &history_ : nullptr);
    return;
  }
  if (!recording_) {
    session.attach(nullptr);
    return;
  }
  // The board's time starts at the machine's cycle now.
  board_.emplace();
  board_->advance(session.state().cycles);
  link_.emplace(*board_, &history_, held_of(session));
  session.attach(&*link_);
}

void PinRecorder::record(sim::Session& session, bool on, board::BoardLink* board_link) {
  recording_ = on;
  attach(session, board_link);
}

void PinRecorder::drive_changed(const sim::Session& session, board::BoardLink* board_link) {
  if (link_) link_->hold(held_of(session));
  if (board_link) board_link->hold(held_of(session));
}

std::string window_bytes(const board::PinHistory& history, uint64_t from, uint64_t to, uint32_t pins, int serial,
                         std::size_t most) {
  const board::PinWindow w = history.window(from, to, choice_of(pins, serial), most);
  std::string out;
  out.reserve(8 * (6 + 5 * w.rows.size() + 3 * w.bytes.size()));
  put(out, static_cast<double>(history.size()));
  put(out, static_cast<double>(history.dropped()));
  put(out, w.begins ? static_cast<double>(*w.begins) : -1.0);
  put(out, packed(w.start));
  put(out, static_cast<double>(w.rows.size()));
  put(out, static_cast<double>(w.bytes.size()));
  for (const board::PinRow& r : w.rows) {
    put(out, static_cast<double>(r.cycle));
    put(out, static_cast<double>(r.last));
    put(out, packed(r.levels));
    put(out, static_cast<double>(r.changed));
    put(out, static_cast<double>(r.count));
  }
  for (const board::PinByte& b : w.bytes) {
    put(out, static_cast<double>(b.cycle));
    put(out, b.sent ? 1.0 : 2.0);
    put(out, static_cast<double>(b.byte));
  }
  return out;
}

double nearest_change(const board::PinHistory& history, uint64_t cycle, uint32_t pins, int serial, bool forward) {
  const auto at = history.next_change(cycle, choice_of(pins, serial), forward);
  return at ? static_cast<double>(*at) : -1.0;
}

}  // namespace kasm51::web
