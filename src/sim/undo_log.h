// The machine's memory of its past: an undo log of what each instruction
// changed, so that a debugger can step back and run backwards. A record
// holds, for one instruction (or one idle spell), the bytes of internal
// RAM, the SFRs and external RAM it changed (the machine's Change list)
// and every field of the machine's own that it changed (PC, the counts,
// the timers' lazy count, the serial line's state, the pins as last
// seen, the interrupt in service, the stop, the last instruction), each
// by its value before. The records lie in one ring of bytes of a bounded
// size: when it is full the oldest records go. Code memory, the pins'
// outside drive and the bytes fed to the receiver come from outside and
// are not recorded. Reads the machine after each instruction; writes it
// only in undo().
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <vector>

#include "sim/machine.h"

namespace kasm51::sim {

class UndoLog {
 public:
  // At most `capacity` bytes of records (the ring grows to it as needed).
  explicit UndoLog(std::size_t capacity = std::size_t{64} << 20);

  // The machine as it is now: the state the next record starts from.
  // Called before each run: what changed since the last record and no
  // record holds (a run's stop, a write from outside, an idle spell a run
  // cut short) is recorded, and taken back with the instruction before.
  // External RAM is looked at only when `xram_written` (only a write from
  // outside changes it between instructions).
  void sync(const Machine& m, bool xram_written = true);
  // After one instruction, run with m.record_changes set: what it changed
  // since sync() or the last record().
  void record(const Machine& m);
  // Takes the newest record back: the machine as it was before that
  // instruction (the serial bytes it sent taken out of serial_out while
  // they are still there; m.serial_sent counts them out). Puts the
  // record's changes in `undone` (with their values before and after)
  // when given. Returns false when no record is left.
  bool undo(Machine& m, std::vector<Change>* undone = nullptr);
  // The changes of the newest record, without taking it back: `m` is the
  // machine now, which holds their values after.
  bool newest(const Machine& m, std::vector<Change>& changes) const;

  void clear();
  // The instructions recorded: how far back the machine can step.
  std::size_t records() const { return instructions_; }
  // The bytes the records take, and the bytes the ring holds.
  std::size_t used() const { return static_cast<std::size_t>(tail_ - head_); }
  std::size_t held() const { return ring_.size(); }
  std::size_t capacity() const { return capacity_; }

  // Whether the oldest records went to make room.
  bool dropped() const { return dropped_; }

  // The machine's own fields, one after the other, as a record sees them.
  static constexpr std::size_t kFields = 128;
  using Fields = std::array<uint8_t, kFields>;
  static Fields fields_of(const Machine& m);
  static void set_fields(const Fields& fields, Machine& m);

 private:
  static constexpr uint8_t kOutside = 0x80;  // a record of changes from outside
  void push(const Fields& after, const std::vector<Change>& changes, bool outside);
  void pop(Machine& m, std::vector<Change>& changes);
  void mirror(Space space, uint16_t address, uint8_t value);
  void take_back(const std::vector<uint8_t>& payload, Machine& m);
  void put(const uint8_t* bytes, std::size_t n);
  void get(uint64_t at, uint8_t* bytes, std::size_t n) const;
  uint16_t length_at(uint64_t at) const;
  void drop_oldest();
  void grow(std::size_t need);
  // The payload of the record that ends at `end`, and where it starts.
  void payload_before(uint64_t end, std::vector<uint8_t>& payload, uint64_t& start) const;

  std::size_t capacity_;
  std::vector<uint8_t> ring_;  // a power of two in size; logical offset p at p & (size - 1)
  uint64_t head_ = 0, tail_ = 0;
  std::size_t records_ = 0, instructions_ = 0;
  bool dropped_ = false;
  // The machine as the last sync() or record() left it.
  Fields now_{};
  std::array<uint8_t, 256> iram_{};
  std::array<uint8_t, 128> sfr_{};
  std::vector<uint8_t> xram_;
  std::vector<uint8_t> scratch_;
};

}  // namespace kasm51::sim
