// The pins of the 8051's four ports as the board's parts name them
// ("P1.3", a whole port "P1"), and the four ports' bytes as one value:
// the latches the program wrote, or what the parts pull low. Plain data,
// no state of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kasm51::board {

inline constexpr uint64_t kNever = ~uint64_t{0};

struct Pin {
  uint8_t port = 0;  // 0-3
  uint8_t bit = 0;   // 0-7
  bool operator==(const Pin&) const = default;
};

// The four ports, P0 first: latches, levels, or a drive (a 0 bit pulls
// the pin low, a 1 leaves it to the latch).
using Ports = std::array<uint8_t, 4>;
inline constexpr Ports kReleased{0xFF, 0xFF, 0xFF, 0xFF};

inline bool level(const Ports& ports, Pin pin) { return (ports[pin.port] >> pin.bit) & 1; }
inline void pull_low(Ports& ports, Pin pin) {
  ports[pin.port] = static_cast<uint8_t>(ports[pin.port] & ~(1u << pin.bit));
}

// "P1.3" (any case) as a pin; nothing for anything else.
std::optional<Pin> parse_pin(std::string_view text);
// "P1" (any case) as port 1; nothing for anything else.
std::optional<int> parse_port(std::string_view text);
// "P1.3".
std::string pin_name(Pin pin);
// The eight pins of a port, bit 0 first.
std::vector<Pin> port_pins_of(int port);

}  // namespace kasm51::board
