// A session of the machine: the one front door every front end of the
// simulator goes through (kasm51-sim, the page's worker, a debugger). It
// owns one sim::Machine and the image it was loaded with, the outside
// drive of the pins (kept across resets) and the run under way: its
// limits, counted from the run's start, so that a run cut into slices
// ends exactly where the run in one piece ends. Front ends read the whole
// machine through state() (read-only) and change it only through the
// methods below; the machine's stop state and inner bookkeeping are the
// session's and the machine's own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hex/intel_hex_reader.h"
#include "sim/machine.h"
#include "sim/history.h"

namespace kasm51::sim {

class Session;

// Something on the pins outside the machine (a board), attached to a
// session: before a run it sees the machine as it is, and after each
// instruction that it can see (one that wrote a port latch or SBUF or
// received a character, one that reached its next event; with a trace,
// every one) it sees what the instruction did (the port latches, the
// serial line) and time pass to the machine's cycle. Both times it
// answers what it pulls low on each port (1 bits: left to the latch),
// which the session ANDs with its own outside drive of the pins. Between
// those calls its drive must stay as it is: it changes only at a latch
// written or at next_event().
class Outside {
 public:
  virtual ~Outside() = default;
  // Before a run (or a step): the machine as it is.
  virtual std::array<uint8_t, 4> start(const Machine& m) = 0;
  // After an instruction that began at machine cycle `began`.
  virtual std::array<uint8_t, 4> stepped(const Machine& m, uint64_t began) = 0;
  // The first machine cycle after now at which its drive may change by
  // itself (UINT64_MAX: never): an idle machine waits no longer than that.
  virtual uint64_t next_event() const = 0;
  // The run (or step) stopped: its time catches up with the machine's.
  virtual void stopped(const Machine& m) = 0;
};

// A run: from its start until a limit, a breakpoint, the end of Step over
// or a stop of the machine.
struct RunRequest {
  uint64_t steps = 0;   // instructions; 0: no limit
  uint64_t cycles = 0;  // machine cycles; 0: no limit
  std::vector<uint16_t> breakpoints;  // stop before one (a breakpoint at the run's start is passed)
  // Step over: when the instruction at the start is ACALL or LCALL, the
  // run ends once that call returns (PC behind it, SP as at the start);
  // any other instruction is one step.
  bool over = false;
  // Every `pause_cycles` machine cycles or so (0: never) the run calls
  // `pause` between two instructions and goes on; there a front end may
  // take the serial bytes sent meanwhile (take_serial) and nothing else.
  uint64_t pause_cycles = 0;
  std::function<void(Session&)> pause;
  // After each instruction (a trace): the run then goes through step().
  // It too may take the serial bytes sent (take_serial), and nothing else.
  std::function<void(const Machine&)> on_step;
};

// A run backwards through the machine's history: it stops at a breakpoint
// (PC there, the instruction not yet executed, as a run forwards stops)
// or after the newest instruction whose changes `watch` accepts (as a
// data breakpoint stops a run forwards), the state now's own newest
// instruction passed.
struct BackRequest {
  std::vector<uint16_t> breakpoints;
  std::function<bool(const std::vector<Change>&)> watch;
  uint64_t steps = 0;  // at most so many instructions back; 0: no limit
};
enum class BackStop : uint8_t { kBreakpoint, kWatch, kOldest, kSteps };

// A slice of the run under way: at most so many instructions and machine
// cycles of it (0: no limit of the slice's own).
struct Slice {
  uint64_t instructions = 0;
  uint64_t cycles = 0;
};

class Session {
 public:
  Session();

  // The program: code memory cleared and `image` loaded, the machine reset
  // as `chip`. The outside drive of the pins stays.
  void load(std::span<const hex::HexSegment> image, Chip chip = Chip::k8051);
  // Reset, the image loaded again, the outside drive of the pins kept; no
  // run under way.
  void reset();

  // The whole state, read-only.
  const Machine& state() const { return m_; }
  Chip chip() const { return chip_; }
  uint8_t drive(int port) const { return drive_[static_cast<std::size_t>(port & 3)]; }

  // A run from the machine's state now: its limits count from here, a
  // breakpoint at PC is passed. run() runs it to its end; begin() only
  // sets it up for resume().
  Stop run(RunRequest request);
  void begin(RunRequest request);
  // Goes on with the run under way, for at most `slice`: returns the
  // stop, which is the run's own unless running() (the slice was spent
  // and the run goes on). On after a breakpoint (or a stop of the
  // machine) that ended the run, the same run goes on, passing the
  // breakpoint at PC; nothing runs once the run's limits are spent.
  Stop resume(const Slice& slice = {});
  // The last resume() ended on its slice's budget, the run's not spent.
  bool running() const { return running_; }
  // The breakpoints of the run under way, changed while it goes on.
  void set_breakpoints(std::vector<uint16_t> breakpoints);
  // One instruction (an idle spell ending in an interrupt counts as one),
  // through sim::step; ends any run under way.
  Stop step();

  // Writes from outside, between runs; each ends any run under way.
  void set_pc(uint16_t pc);
  // A byte of internal RAM (00h-FFh; 80h-FFh only on the 8052), an SFR
  // (80h-FFh, the latch or register as a value: no side effect of an
  // instruction's write), external RAM or code memory.
  void write(Space space, uint16_t address, uint8_t value);
  void write_code(uint16_t address, uint8_t value);
  // The outside drive of a port, or of pins `mask` of it; kept across resets.
  void drive_port(int port, uint8_t drive, uint8_t mask = 0xFF);
  // Bytes for the serial receiver.
  void feed_serial(std::span<const uint8_t> bytes);
  // How the receiver's characters arrive: at the line's pace with `gap`
  // idle bit times between two (or each once RI is clear), from `source`
  // when it is not null (asked as the line can carry one; not owned).
  // Kept across resets.
  void set_serial_line(SerialPace pace, uint32_t gap, SerialSource* source);
  // The bytes the serial port has sent since the last take, taken out of
  // the machine (its count of bytes sent goes on).
  std::string take_serial();
  // The trace's changes of each instruction (state().last.changes).
  void record_changes(bool on);

  // The machine's memory of its past (sim/history.h): while kept, every
  // instruction a run or step() executes can be taken back, in at most
  // about `capacity` bytes (the oldest go first), with a checkpoint every
  // `every` instructions at least; load() and reset() forget it. A write
  // from outside (of the machine's RAM, SFRs, PC) is taken back together
  // with the instruction before it; code memory, the pins' drive and the
  // bytes fed to the receiver stay as written. Runs go at the machine's
  // full speed, but for the checkpoints; while something is attached to
  // the pins or the receiver asks a source, each instruction is recorded.
  void keep_history(bool on, std::size_t capacity = std::size_t{64} << 20, uint64_t every = History::kEvery);
  const History* history() const { return log_ ? &*log_ : nullptr; }
  // The newest recorded instruction taken back; ends any run. Puts its
  // changes in `undone` when given. False when no record is left.
  bool step_back(std::vector<Change>* undone = nullptr);
  // Back until a breakpoint, the watch, the oldest record or the limit.
  BackStop run_back(const BackRequest& request);

  // Something on the pins (not owned; null: nothing). While one is
  // attached, it sees what each instruction did, as if told after every
  // one: the run goes at the machine's full speed between the
  // instructions that write a port latch or SBUF or receive a character
  // and the outside's next events, and tells it there (with a hook or a
  // trace, after every instruction). A jump to
  // itself with interrupts on runs on while the outside has an event to
  // come (a button pressed later may raise the interrupt); idle still
  // stops the run when no interrupt can end it with the pins as they are.
  // A reset or a load detaches it: its time cannot go back with the
  // machine's.
  void attach(Outside* outside);
  Outside* attached() const { return outside_; }
  // An attached outside told after every instruction even without a hook
  // (the slower way, which the fast one gives the same results as).
  void tell_every_instruction(bool on) { every_instruction_ = on; }

 private:
  // Ends the run under way after a write from outside.
  void touched();
  // The outside drive held and what the attached one pulls low, on the pins.
  // True when that changed the pins' drive.
  bool drive_pins(const std::array<uint8_t, 4>& pulled);
  bool is_breakpoint(uint16_t pc) const;  // the run's, Step over's return included
  bool is_users(uint16_t pc) const;       // the caller's own

  Machine m_;
  Chip chip_ = Chip::k8051;
  std::vector<hex::HexSegment> image_;
  std::array<uint8_t, 4> drive_{0xFF, 0xFF, 0xFF, 0xFF};
  Outside* outside_ = nullptr;
  bool every_instruction_ = false;
  bool moved_ = false;  // the outside changed the pins after instruction number moved_at_
  uint64_t moved_at_ = 0;
  std::array<uint8_t, 4> pulled_{0xFF, 0xFF, 0xFF, 0xFF};  // the outside's drive as last put on the pins

  // The run under way.
  RunRequest run_;
  std::vector<uint16_t> breaks_;  // the caller's breakpoints and Step over's return
  bool active_ = false;        // begin() set one up, no write since
  bool running_ = false;       // its last slice was spent, the run goes on
  uint64_t start_instructions_ = 0, start_cycles_ = 0;
  std::optional<uint16_t> pass_;    // a breakpoint here is passed (the start, or the breakpoint stopped at)
  std::optional<uint16_t> return_;  // Step over: where the call returns to
  uint8_t return_sp_ = 0;

  std::optional<History> log_;  // the history, while kept
  bool outside_written_ = false;  // the machine written from outside since the history's last look
  bool code_written_ = false;     // code memory among it
  bool changes_ = false;          // the caller's own wish for the trace's changes
  void sync_history(bool running = true);
};

// The address behind the instruction at PC when it is ACALL or LCALL:
// where Step over stops.
std::optional<uint16_t> call_return(const Machine& m);

}  // namespace kasm51::sim
