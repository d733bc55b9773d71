#include "board/vcd.h"

#include <cmath>

namespace kasm51::board {

namespace {
// The identifiers: ports "P0".."P3" as '0'..'3', pin P<n>.<b> as 'A' + 8n + b.
char port_id(int port) { return static_cast<char>('0' + port); }
char pin_id(int port, int bit) { return static_cast<char>('A' + 8 * port + bit); }

void bits(std::string& text, uint8_t value) {
  text += 'b';
  for (int bit = 7; bit >= 0; --bit) text += ((value >> bit) & 1) ? '1' : '0';
}
}  // namespace

VcdTrace::VcdTrace(double clock_hz) : ns_per_cycle_(12e9 / clock_hz) {
  text_ = "$comment kasm51: the 8051's pins $end\n$timescale 1 ns $end\n$scope module mcu $end\n";
  for (int port = 0; port < 4; ++port) {
    text_ += "$var wire 8 " + std::string(1, port_id(port)) + " P" + std::to_string(port) + " [7:0] $end\n";
  }
  for (int port = 0; port < 4; ++port) {
    text_ += "$scope module P" + std::to_string(port) + " $end\n";
    for (int bit = 0; bit < 8; ++bit) {
      text_ += "$var wire 1 " + std::string(1, pin_id(port, bit)) + " P" + std::to_string(port) + "_" +
               std::to_string(bit) + " $end\n";
    }
    text_ += "$upscope $end\n";
  }
  text_ += "$var wire 8 t TXD [7:0] $end\n$var wire 8 r RXD [7:0] $end\n$upscope $end\n$enddefinitions $end\n";
}

void VcdTrace::time(uint64_t cycle) {
  const auto ns = static_cast<uint64_t>(std::llround(static_cast<double>(cycle) * ns_per_cycle_));
  if (timed_ && ns <= at_) return;
  timed_ = true;
  at_ = ns;
  text_ += '#' + std::to_string(ns) + '\n';
}

void VcdTrace::pins(uint64_t cycle, const Ports& levels) {
  if (any_ && levels == last_) return;
  time(cycle);
  if (!any_) text_ += "$dumpvars\nbxxxxxxxx t\nbxxxxxxxx r\n";
  for (int port = 0; port < 4; ++port) {
    const uint8_t now = levels[static_cast<std::size_t>(port)];
    const uint8_t before = last_[static_cast<std::size_t>(port)];
    if (any_ && now == before) continue;
    bits(text_, now);
    text_ += ' ';
    text_ += port_id(port);
    text_ += '\n';
    for (int bit = 0; bit < 8; ++bit) {
      if (any_ && ((now ^ before) >> bit & 1) == 0) continue;
      text_ += ((now >> bit) & 1) ? '1' : '0';
      text_ += pin_id(port, bit);
      text_ += '\n';
    }
  }
  if (!any_) text_ += "$end\n";
  any_ = true;
  last_ = levels;
}

void VcdTrace::byte_at(uint64_t cycle, char id, uint8_t byte) {
  if (!any_) pins(cycle, kReleased);
  time(cycle);
  bits(text_, byte);
  text_ += ' ';
  text_ += id;
  text_ += '\n';
}

}  // namespace kasm51::board
