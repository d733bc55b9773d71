#include "board/board.h"

#include <algorithm>

#include "board/buttons.h"
#include "board/buzzer.h"
#include "board/keypad.h"
#include "board/lcd.h"
#include "board/leds.h"
#include "board/motor.h"
#include "board/seg7.h"

namespace kasm51::board {

void Board::latch_written(int port, uint8_t value, uint64_t cycle) {
  if (port < 0 || port > 3) return;
  advance(cycle);
  if (latch_[static_cast<std::size_t>(port)] == value) return;
  latch_[static_cast<std::size_t>(port)] = value;
  for (const auto& p : parts_) p->on_latch(latch_, now_, fresh_);
  if (!fresh_.empty()) keep_notes();
  stale_ = true;
}

void Board::keep_notes() {
  for (Note& n : fresh_) {
    ++noted_;
    ++noted_by_[n.part];
    if (first_notes_.size() < kFirstNotes) {
      first_notes_.push_back(std::move(n));
      continue;
    }
    newest_notes_.push_back(std::move(n));
    if (newest_notes_.size() > kNewestNotes) newest_notes_.pop_front();
  }
  fresh_.clear();
}

std::vector<Note> Board::notes() const {
  std::vector<Note> all(first_notes_);
  all.insert(all.end(), newest_notes_.begin(), newest_notes_.end());
  return all;
}

uint64_t Board::note_count(std::string_view name) const {
  const auto it = noted_by_.find(name);
  return it == noted_by_.end() ? 0 : it->second;
}

void Board::advance(uint64_t cycle) {
  if (cycle > now_) now_ = cycle;
  if (now_ >= next_) stale_ = true;
  while (next_due_ < due_.size() && due_[next_due_].cycle <= now_) apply(due_[next_due_++].item);
}

void Board::refresh() const {
  if (!stale_) return;
  drive_ = outside_;
  for (const auto& p : parts_) p->pull(drive_, now_);
  next_ = next_due_ < due_.size() ? due_[next_due_].cycle : kNever;
  for (const auto& p : parts_) next_ = std::min(next_, p->next_change(now_));
  stale_ = false;
}

Ports Board::drive() const {
  refresh();
  return drive_;
}

uint64_t Board::next_event() const {
  refresh();
  return next_;
}

namespace {
// The buttons or switches on the pin named `key`, and its index there.
std::pair<Buttons*, std::size_t> contact_of(const std::vector<std::unique_ptr<Part>>& parts,
                                            std::string_view key) {
  const auto pin = parse_pin(key);
  if (!pin) return {nullptr, 0};
  for (const auto& p : parts) {
    if (auto* b = dynamic_cast<Buttons*>(p.get())) {
      const auto at = std::find(b->pins().begin(), b->pins().end(), *pin);
      if (at != b->pins().end()) return {b, static_cast<std::size_t>(at - b->pins().begin())};
    }
  }
  return {nullptr, 0};
}

Keypad* keypad_of(const std::vector<std::unique_ptr<Part>>& parts, std::string_view key) {
  if (key.size() != 1) return nullptr;
  for (const auto& p : parts) {
    if (auto* k = dynamic_cast<Keypad*>(p.get()); k && k->keys().find(key[0]) != std::string::npos) return k;
  }
  return nullptr;
}
}  // namespace

bool Board::schedule(const std::vector<Stimulus>& items, std::string& error) {
  for (const Stimulus& s : items) {
    if (s.kind != Stimulus::Kind::kPin && !keypad_of(parts_, s.key) && !contact_of(parts_, s.key).first) {
      error = "\"" + s.text + "\": no key or button \"" + s.key + "\" on the board";
      return false;
    }
  }
  for (const Stimulus& s : items) due_.push_back({s.cycle(clock_hz_), s});
  stale_ = true;
  std::stable_sort(due_.begin() + static_cast<std::ptrdiff_t>(next_due_), due_.end(),
                   [](const Due& a, const Due& b) { return a.cycle < b.cycle; });
  advance(now_);
  return true;
}

void Board::apply(const Stimulus& s) {
  stale_ = true;
  if (s.kind == Stimulus::Kind::kPin) {
    Ports& o = outside_;
    if (s.high) {
      o[s.pin.port] = static_cast<uint8_t>(o[s.pin.port] | (1u << s.pin.bit));
    } else {
      pull_low(o, s.pin);
    }
    return;
  }
  const bool press = s.kind == Stimulus::Kind::kPress;
  if (Keypad* k = keypad_of(parts_, s.key)) {
    k->set(s.key[0], press);
  } else if (auto [b, index] = contact_of(parts_, s.key); b) {
    b->set(index, press, now_);
  }
}

std::optional<ReadOut> Board::read_out(std::string_view name) const {
  const auto dot = name.find('.');
  const std::string_view part = name.substr(0, dot);
  const std::string_view field = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  auto text = [](std::string t) { return ReadOut{true, std::move(t), 0}; };
  auto number = [](int64_t n) { return ReadOut{false, {}, n}; };
  if (const auto* lcd = find<Lcd>(part)) {
    if (field.empty()) return text(lcd->glass());
    if (field.size() == 5 && field.starts_with("line") && field[4] >= '1' && field[4] < '1' + lcd->lines()) {
      return text(lcd->text(field[4] - '1'));
    }
    return std::nullopt;
  }
  if (!field.empty()) return std::nullopt;
  if (const auto* seg = find<Seg7>(part)) return text(seg->text(now_));
  if (const auto* leds = find<Leds>(part)) return number(leds->lit());
  if (const auto* motor = find<Motor>(part)) return number(motor->speed(now_));
  if (const auto* buzzer = find<Buzzer>(part)) return number(buzzer->pitch(now_));
  if (const auto* buttons = find<Buttons>(part)) {
    int64_t closed = 0;
    for (std::size_t i = 0; i < buttons->pins().size(); ++i) {
      if (buttons->closed(i)) closed |= int64_t{1} << i;
    }
    return number(closed);
  }
  return std::nullopt;
}

}  // namespace kasm51::board
