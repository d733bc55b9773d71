// The call stack followed from the instructions executed.
#include "tools/call_stack.h"

#include <algorithm>
#include <array>

namespace kasm51 {

namespace {

struct InterruptName {
  uint16_t vector;
  const char* name;
};
constexpr std::array<InterruptName, 6> kInterrupts{{{0x0003, "External 0"},
                                                    {0x000B, "Timer 0"},
                                                    {0x0013, "External 1"},
                                                    {0x001B, "Timer 1"},
                                                    {0x0023, "Serial"},
                                                    {0x002B, "Timer 2"}}};

uint8_t sp_of(const sim::Machine& m) { return m.sfr[sim::sfr::kSp - 0x80]; }

}  // namespace

std::string interrupt_name(uint16_t vector) {
  for (const InterruptName& i : kInterrupts)
    if (i.vector == vector) return i.name;
  return {};
}

void CallStack::clear() {
  frames_.clear();
  undo_.clear();
}

void CallStack::after(const sim::Machine& m, bool undoable) {
  const sim::LastInstruction& last = m.last;
  if (last.length == 0) return;
  Undo u;
  u.instructions = m.instructions;
  const uint8_t sp = sp_of(m);
  // SP after the instruction itself, before an interrupt's push.
  const uint8_t own_sp = last.interrupt ? static_cast<uint8_t>(sp - 2) : sp;
  // A frame ends once SP falls below the return address it pushed.
  while (!frames_.empty() && frames_.back().sp > own_sp) {
    u.popped.push_back(frames_.back());
    frames_.pop_back();
  }
  std::reverse(u.popped.begin(), u.popped.end());
  const uint8_t op = last.bytes[0];
  const bool call = op == 0x12 || (op & 0x1F) == 0x11;  // LCALL, ACALL
  if (call) {
    const uint16_t next = static_cast<uint16_t>(last.address + last.length);
    const uint16_t entry = op == 0x12 ? static_cast<uint16_t>(last.bytes[1] << 8 | last.bytes[2])
                                      : static_cast<uint16_t>((next & 0xF800) | (op >> 5) << 8 | last.bytes[1]);
    frames_.push_back({entry, last.address, next, own_sp, false});
    ++u.pushed;
  }
  if (last.interrupt) {
    const uint16_t back = static_cast<uint16_t>(m.iram[sp] << 8 | m.iram[static_cast<uint8_t>(sp - 1)]);
    frames_.push_back({last.vector, back, back, sp, true});
    ++u.pushed;
  }
  if (undoable && (u.pushed || !u.popped.empty())) undo_.push_back(std::move(u));
}

void CallStack::back_to(const sim::Machine& m) {
  while (!undo_.empty() && undo_.back().instructions > m.instructions) {
    Undo& u = undo_.back();
    frames_.resize(frames_.size() - std::min<std::size_t>(u.pushed, frames_.size()));
    frames_.insert(frames_.end(), u.popped.begin(), u.popped.end());
    undo_.pop_back();
  }
}

void CallStack::forget_before(uint64_t instructions) {
  const auto keep = std::find_if(undo_.begin(), undo_.end(), [&](const Undo& u) { return u.instructions > instructions; });
  undo_.erase(undo_.begin(), keep);
}

}  // namespace kasm51
