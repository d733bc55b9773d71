// Push buttons and switches, each pulling its pin low while closed: a
// button is closed while pressed, a switch from one press to the next
// release (both through the board's stimulus). A contact may bounce for
// a set time after each change, flipping back and forth before it
// settles. Drives its pins; reads nothing of the machine.
#pragma once

#include "board/part.h"

namespace kasm51::board {

class Buttons : public Part {
 public:
  // `bounce`: machine cycles a contact bounces after each change (0: none).
  Buttons(std::string name, std::vector<Pin> pins, bool switches, uint64_t bounce);
  void on_latch(const Ports&, uint64_t, std::vector<Note>&) override {}
  void pull(Ports& drive, uint64_t cycle) const override;
  uint64_t next_change(uint64_t cycle) const override;

  bool switches() const { return switches_; }
  const std::vector<Pin>& pins() const { return pins_; }
  // The contact on pin `index` closes (true) or opens at `cycle`.
  void set(std::size_t index, bool closed, uint64_t cycle);
  bool closed(std::size_t index) const { return contacts_[index].closed; }

 private:
  struct Contact {
    bool closed = false;
    uint64_t changed = 0;  // the cycle of the last change
    bool ever = false;     // changed at all
  };
  // Whether the contact is closed at `cycle`, bouncing included.
  bool closed_at(const Contact& c, uint64_t cycle) const;

  std::vector<Pin> pins_;
  bool switches_;
  uint64_t bounce_;
  std::vector<Contact> contacts_;
};

}  // namespace kasm51::board
