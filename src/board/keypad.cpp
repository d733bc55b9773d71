#include "board/keypad.h"

#include <algorithm>
#include <numeric>

namespace kasm51::board {

Keypad::Keypad(std::string name, std::vector<Pin> rows, std::vector<Pin> columns, std::string keys)
    : Part(std::move(name)), rows_(std::move(rows)), columns_(std::move(columns)),
      keys_(std::move(keys)) {
  // One key at each crossing of a row and a column, no more.
  keys_.resize(std::min(keys_.size(), rows_.size() * columns_.size()));
  pressed_.assign(keys_.size(), false);
}

void Keypad::on_latch(const Ports& latch, uint64_t, std::vector<Note>&) { latch_ = latch; }

bool Keypad::set(char key, bool pressed) {
  const auto at = keys_.find(key);
  if (at == std::string::npos) return false;
  pressed_[at] = pressed;
  return true;
}

void Keypad::pull(Ports& drive, uint64_t) const {
  if (std::find(pressed_.begin(), pressed_.end(), true) == pressed_.end()) return;
  // The lines, rows first, joined into nets by the pressed keys.
  const std::size_t n_rows = rows_.size(), n_lines = rows_.size() + columns_.size();
  std::vector<std::size_t> net(n_lines);
  std::iota(net.begin(), net.end(), std::size_t{0});
  auto root = [&](std::size_t line) {
    while (net[line] != line) line = net[line] = net[net[line]];
    return line;
  };
  for (std::size_t k = 0; k < pressed_.size(); ++k) {
    if (pressed_[k]) net[root(k / columns_.size())] = root(n_rows + k % columns_.size());
  }
  auto pin = [&](std::size_t line) { return line < n_rows ? rows_[line] : columns_[line - n_rows]; };
  std::vector<bool> low(n_lines, false);
  for (std::size_t line = 0; line < n_lines; ++line) {
    if (!level(latch_, pin(line))) low[root(line)] = true;
  }
  for (std::size_t line = 0; line < n_lines; ++line) {
    if (low[root(line)]) pull_low(drive, pin(line));
  }
}

}  // namespace kasm51::board
