// The machine's history for stepping back, kept at close to the machine's
// full speed: instead of recording every instruction as it runs, the
// history keeps checkpoints of the machine (every 16384 instructions, and
// wherever something from outside changed it) and
// runs the stretch after a checkpoint again when the debugger steps back
// into it, this time recording each instruction in an undo log
// (sim/undo_log.h) that then takes the instructions back one by one. The
// machine is deterministic between two checkpoints: code memory, the
// pins' outside drive, the serial line's pace and the bytes fed to it are
// kept with each checkpoint, and a run again uses them.
//
// A stretch that cannot be run again, because something outside (a
// board) drives the pins instruction by instruction or the receiver asks
// a source for its characters as the run goes, is recorded as it runs,
// as the undo log alone would.
//
// Where a run started or stopped inside a stretch, the machine's own
// fields as they were there (the stop, its PC) are kept too, so that a
// step back lands on each such state exactly as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "sim/machine.h"
#include "sim/undo_log.h"

namespace kasm51::sim {

class History {
 public:
  // At most about `capacity` bytes (the oldest stretches go first); a
  // checkpoint every `every` instructions at least.
  explicit History(std::size_t capacity = std::size_t{64} << 20, uint64_t every = kEvery);
  static constexpr uint64_t kEvery = 16384;

  // Before each run or step. `outside`: the machine was written from
  // outside since the last call (its RAM, SFRs, PC, code, the pins' drive,
  // the serial line); `code`: code memory among them. `replayable`: the
  // run to come can be run again (no outside part on the pins, no serial
  // source). Sets m.record_changes while the run must be recorded (keeping
  // `changes`, the caller's own wish, otherwise). `running`: a run or a
  // step follows (else a step back).
  void sync(Machine& m, bool outside, bool code, bool replayable, bool changes, bool running);
  // The run to come records each instruction (record() after each).
  bool recording() const;
  void record(const Machine& m);
  // After a step (sim::step): the machine as a run again leaves it there,
  // so that the next sync keeps no fields of its own for the place.
  void stepped(const Machine& m);
  // The instructions the run may go before the next sync (a checkpoint
  // falls due there); 0: no limit.
  uint64_t room(const Machine& m) const;

  // Takes the newest instruction back (see UndoLog::undo); false when the
  // history holds none.
  bool undo(Machine& m, std::vector<Change>* undone = nullptr);
  // The changes of the newest instruction, its values after from `m`.
  bool newest(const Machine& m, std::vector<Change>& changes) const;

  void clear();
  // About how many instructions back the machine can step (an idle spell
  // ended by an interrupt is a step of its own, counted once run again).
  std::size_t records() const;
  // The bytes the history takes; the same (it holds what it uses).
  std::size_t used() const { return bytes_; }
  std::size_t held() const { return bytes_; }
  std::size_t capacity() const { return capacity_; }

 private:
  // Where a run started inside a stretch: its counts and fields.
  struct Mark {
    uint64_t instructions = 0, cycles = 0;
    UndoLog::Fields fields{};
  };
  struct Stretch {
    // The machine at its start.
    uint64_t instructions = 0, cycles = 0;
    UndoLog::Fields fields{};
    std::array<uint8_t, 256> iram{};
    std::array<uint8_t, 128> sfr{};
    std::array<uint8_t, 4> pin_drive{};
    SerialPace pace = SerialPace::kWaitForRi;
    uint32_t gap = 0;
    // The characters waiting for the receiver, and the cycle at which the
    // run took the last of them (the machine then lets them go).
    std::vector<uint16_t> serial_in;
    uint64_t taken = ~uint64_t{0};
    std::shared_ptr<const Memory64K<0x00>> xram;
    std::shared_ptr<const Memory64K<0xFF>> code;
    std::vector<Mark> marks;
    // Its instructions one by one: recorded as it ran, or after a run again.
    std::optional<UndoLog> log;
    bool live = false;       // the newest stretch, recorded as it runs
    bool truncated = false;  // its log lost its oldest records: nothing before it is reachable
    std::size_t bytes = 0;   // what it takes: itself, its marks, the copies it made, its log as last counted
  };

  void begin(Machine& m, bool replayable, bool code);
  // The stretch run again from its start to the machine's state now,
  // each instruction recorded in its log.
  void rerun(Stretch& s, Machine& m);
  // The newest stretch with a log to take back from, older stretches run
  // again as needed; false when none is left.
  bool ready(Machine& m);
  // The newest stretch's log counted again (it grows as it records).
  void account();
  void pop_back();
  void trim();

  std::size_t capacity_;
  uint64_t every_;
  std::deque<Stretch> stretches_;
  std::size_t bytes_ = 0;
  std::size_t log_counted_ = 0;  // the newest stretch's log as counted in bytes_
  std::optional<Mark> stepped_;  // the machine as the last step left it, until the next sync
  // The machine of the last sync, for records(); a copy of the history
  // forgets it until its own first sync.
  struct Seen {
    const Machine* m = nullptr;
    Seen() = default;
    Seen(const Seen&) {}
    Seen& operator=(const Seen&) {
      m = nullptr;
      return *this;
    }
  };
  Seen machine_;
};

}  // namespace kasm51::sim
