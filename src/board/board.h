// The board: the parts on the pins, as the machine's session sees them.
// The session tells it each write to a port latch with its machine cycle
// and lets time pass; it answers what the parts drive on the pins (the
// outside drive, ANDed with the latch), and when that changes by itself.
// It applies the stimulus at its cycles, keeps the parts' notes, and
// reads out what a student checks: the LCD's glass, the digits as the
// eye sees them, the lit LEDs, the motor's speed, the buzzer's pitch.
// Owns its parts; touches no machine.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/part.h"
#include "board/stimulus.h"

namespace kasm51::board {

// A read-out: text (the LCD, the digits) or a number (LEDs as bits, the
// motor in per cent, the buzzer in hertz).
struct ReadOut {
  bool is_text = false;
  std::string text;
  int64_t number = 0;
};

class Board {
 public:
  explicit Board(double clock_hz = 12e6) : clock_hz_(clock_hz) {}

  double clock_hz() const { return clock_hz_; }
  bool empty() const { return parts_.empty(); }
  void add(std::unique_ptr<Part> part) {
    parts_.push_back(std::move(part));
    stale_ = true;
  }
  const std::vector<std::unique_ptr<Part>>& parts() const { return parts_; }
  // The part named `name`, if it is a T.
  template <class T>
  const T* find(std::string_view name) const {
    for (const auto& p : parts_) {
      if (p->name() == name) return dynamic_cast<const T*>(p.get());
    }
    return nullptr;
  }

  // The latch of port `port` became `value` at `cycle` (cycles never go
  // back; time passes to `cycle` first).
  void latch_written(int port, uint8_t value, uint64_t cycle);
  // Time passes to `cycle`: the stimulus due by then is applied.
  void advance(uint64_t cycle);
  // What the parts and the stimulus pull low, port by port, at the
  // current cycle (1 bits: left to the latch).
  Ports drive() const;
  // What the parts drive on port `port` at `cycle` (time passes to it).
  uint8_t drive(int port, uint64_t cycle) {
    advance(cycle);
    return drive()[static_cast<std::size_t>(port & 3)];
  }
  // The first cycle after the current one at which the drive may change
  // by itself (a stimulus, a bounce, a busy flag): the session runs no
  // further than that before asking again. kNever: only a write changes it.
  uint64_t next_event() const;
  uint64_t now() const { return now_; }
  const Ports& latches() const { return latch_; }

  // Takes the stimulus, checked against the parts; on a fault false and
  // the reason in `error` (the item, and that no such key is on the board).
  bool schedule(const std::vector<Stimulus>& items, std::string& error);

  // What the parts noted, in the order of their cycles: the first kFirstNotes
  // and the newest kNewestNotes of them, in bounded memory however long the
  // run (a program that writes the LCD while busy for ever); note_count()
  // counts them all, and notes_left_out() those between the two.
  static constexpr std::size_t kFirstNotes = 500, kNewestNotes = 500;
  std::vector<Note> notes() const;
  uint64_t note_count() const { return noted_; }
  uint64_t notes_left_out() const { return noted_ - first_notes_.size() - newest_notes_.size(); }
  // How many notes part `name` made.
  uint64_t note_count(std::string_view name) const;

  // The read-out a student's expectation names: NAME for a part's whole
  // read-out (the LCD's glass, lines joined by a line feed; the digits;
  // the LEDs' or contacts' bits; the motor's speed; the buzzer's pitch),
  // NAME.line1 to NAME.line4 for a line of an LCD. Nothing for a name no
  // part answers.
  std::optional<ReadOut> read_out(std::string_view name) const;

 private:
  struct Due {
    uint64_t cycle;
    Stimulus item;
  };
  void apply(const Stimulus& s);

  // The drive and the next event as last worked out, until a latch, a
  // stimulus or the time reaching that event changes them.
  void refresh() const;

  double clock_hz_;
  std::vector<std::unique_ptr<Part>> parts_;
  mutable bool stale_ = true;
  mutable Ports drive_ = kReleased;
  mutable uint64_t next_ = kNever;
  Ports latch_ = kReleased;
  Ports outside_ = kReleased;  // pins pulled low by the stimulus
  uint64_t now_ = 0;
  std::vector<Due> due_;       // the stimulus still to come, in order
  std::size_t next_due_ = 0;
  void keep_notes();
  std::vector<Note> fresh_;          // the notes of the latch write under way
  std::vector<Note> first_notes_;
  std::deque<Note> newest_notes_;
  uint64_t noted_ = 0;
  std::map<std::string, uint64_t, std::less<>> noted_by_;
};

}  // namespace kasm51::board
