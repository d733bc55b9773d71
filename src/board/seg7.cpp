#include "board/seg7.h"

namespace kasm51::board {

namespace {
struct Glyph {
  uint8_t segments;
  char shown;
};
// The patterns of the usual digits and letters, bit 0 = a ... bit 6 = g.
constexpr Glyph kGlyphs[] = {
    {0x00, ' '}, {0x3F, '0'}, {0x06, '1'}, {0x5B, '2'}, {0x4F, '3'}, {0x66, '4'}, {0x6D, '5'},
    {0x7D, '6'}, {0x07, '7'}, {0x27, '7'}, {0x7F, '8'}, {0x6F, '9'}, {0x67, '9'}, {0x77, 'A'},
    {0x7C, 'b'}, {0x39, 'C'}, {0x58, 'c'}, {0x5E, 'd'}, {0x79, 'E'}, {0x71, 'F'}, {0x76, 'H'},
    {0x38, 'L'}, {0x73, 'P'}, {0x3E, 'U'}, {0x54, 'n'}, {0x5C, 'o'}, {0x50, 'r'}, {0x40, '-'},
    {0x08, '_'},
};
}  // namespace

char seg7_char(uint8_t segments) {
  for (const Glyph& g : kGlyphs) {
    if (g.segments == (segments & 0x7F)) return g.shown;
  }
  return '?';
}

Seg7::Seg7(std::string name, Seg7Options options)
    : Part(std::move(name)), options_(std::move(options)), window_(options_.persistence) {
  // One 64-bit word holds eight digits of eight segments.
  if (options_.segments.size() > 8) options_.segments.resize(8);
  if (options_.digits.size() > 8) options_.digits.resize(8);
  std::vector<Note> none;
  on_latch(kReleased, 0, none);
}

void Seg7::on_latch(const Ports& latch, uint64_t cycle, std::vector<Note>&) {
  uint8_t driven = 0;
  for (std::size_t s = 0; s < options_.segments.size(); ++s) {
    if (level(latch, options_.segments[s]) == options_.segment_active_high) driven |= 1u << s;
  }
  uint64_t lit = 0;
  for (std::size_t d = 0; d < options_.digits.size(); ++d) {
    if (level(latch, options_.digits[d]) == options_.digit_active_high) {
      lit |= uint64_t{driven} << (8 * d);
    }
  }
  window_.record(cycle, lit);
}

uint8_t Seg7::seen(std::size_t d, uint64_t now) const {
  const auto on = window_.shares(now);
  uint8_t segments = 0;
  for (std::size_t s = 0; s < 8; ++s) {
    if (on[8 * d + s] >= options_.share) segments |= 1u << s;
  }
  return segments;
}

std::string Seg7::text(uint64_t now) const {
  std::string shown;
  for (std::size_t d = 0; d < digits(); ++d) {
    const uint8_t segments = seen(d, now);
    shown += seg7_char(segments);
    if (segments & 0x80) shown += '.';
  }
  return shown;
}

}  // namespace kasm51::board
