// The calls a program is inside, as a debugger shows them: followed from
// the instructions the machine executes (ACALL, LCALL, an interrupt taken
// after an instruction) and the stack pointer's way back down (RET, RETI,
// or any unwinding below a frame's entry). Each change is kept with the
// machine's instruction count, so that stepping the machine back through
// its history takes the frames back with it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace kasm51 {

struct CallFrame {
  uint16_t entry = 0;       // the routine's first address, or the interrupt's vector
  uint16_t from = 0;        // the call's own address, or where the interrupt came in
  uint16_t return_to = 0;   // where its RET or RETI goes back to
  uint8_t sp = 0;           // SP just after the return address was pushed
  bool interrupt = false;
};

// The interrupt a vector belongs to: "External 0" (0003h), "Timer 0",
// "External 1", "Timer 1", "Serial", "Timer 2" (002Bh); empty for others.
std::string interrupt_name(uint16_t vector);

class CallStack {
 public:
  // The machine was loaded or reset: no calls.
  void clear();
  // After each instruction the machine executed (m.last is it); `undoable`:
  // its change is kept for back_to (the machine keeps a history).
  void after(const sim::Machine& m, bool undoable);
  // The machine was stepped back: the changes of the instructions no
  // longer executed are undone (m.instructions counts those that are).
  void back_to(const sim::Machine& m);
  // The history forgot instructions: changes older than `instructions`
  // are no longer needed to step back.
  void forget_before(uint64_t instructions);
  // The innermost call last.
  const std::vector<CallFrame>& frames() const { return frames_; }

 private:
  struct Undo {
    uint64_t instructions = 0;     // the machine's count after the instruction
    std::vector<CallFrame> popped; // frames it ended, innermost last
    uint8_t pushed = 0;            // frames it began
  };
  std::vector<CallFrame> frames_;
  std::deque<Undo> undo_;
};

}  // namespace kasm51
