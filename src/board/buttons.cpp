#include "board/buttons.h"

namespace kasm51::board {

namespace {
// A bounce is eight stretches of equal length, the contact in its new
// position in the even ones and back in its old one in the odd ones.
constexpr uint64_t kStretches = 8;
}  // namespace

Buttons::Buttons(std::string name, std::vector<Pin> pins, bool switches, uint64_t bounce)
    : Part(std::move(name)), pins_(std::move(pins)), switches_(switches), bounce_(bounce),
      contacts_(pins_.size()) {}

void Buttons::set(std::size_t index, bool closed, uint64_t cycle) {
  Contact& c = contacts_[index];
  if (c.closed == closed) return;
  c.closed = closed;
  c.changed = cycle;
  c.ever = true;
}

bool Buttons::closed_at(const Contact& c, uint64_t cycle) const {
  if (!c.ever || bounce_ == 0 || cycle >= c.changed + bounce_ || cycle < c.changed) return c.closed;
  const uint64_t stretch = (cycle - c.changed) * kStretches / bounce_;
  return (stretch % 2 == 0) == c.closed;
}

void Buttons::pull(Ports& drive, uint64_t cycle) const {
  for (std::size_t i = 0; i < pins_.size(); ++i) {
    if (closed_at(contacts_[i], cycle)) pull_low(drive, pins_[i]);
  }
}

uint64_t Buttons::next_change(uint64_t cycle) const {
  uint64_t next = kNever;
  if (bounce_ == 0) return next;
  for (const Contact& c : contacts_) {
    if (!c.ever || cycle >= c.changed + bounce_ || cycle < c.changed) continue;
    // The first cycle of the next stretch.
    const uint64_t stretch = (cycle - c.changed) * kStretches / bounce_ + 1;
    uint64_t at = c.changed + (stretch * bounce_ + kStretches - 1) / kStretches;
    if (at <= cycle) at = cycle + 1;
    if (at < next) next = at;
  }
  return next;
}

}  // namespace kasm51::board
