#include "board/pins.h"

namespace kasm51::board {

std::optional<int> parse_port(std::string_view text) {
  if (text.size() != 2 || (text[0] != 'P' && text[0] != 'p') || text[1] < '0' || text[1] > '3') {
    return std::nullopt;
  }
  return text[1] - '0';
}

std::optional<Pin> parse_pin(std::string_view text) {
  if (text.size() != 4 || text[2] != '.' || text[3] < '0' || text[3] > '7') return std::nullopt;
  const auto port = parse_port(text.substr(0, 2));
  if (!port) return std::nullopt;
  return Pin{static_cast<uint8_t>(*port), static_cast<uint8_t>(text[3] - '0')};
}

std::string pin_name(Pin pin) {
  return std::string{'P', static_cast<char>('0' + pin.port), '.', static_cast<char>('0' + pin.bit)};
}

std::vector<Pin> port_pins_of(int port) {
  std::vector<Pin> pins;
  for (uint8_t bit = 0; bit < 8; ++bit) pins.push_back(Pin{static_cast<uint8_t>(port), bit});
  return pins;
}

}  // namespace kasm51::board
