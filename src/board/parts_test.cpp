// The 7-segment digits, the keypad, the buttons, the motor and the
// buzzer against what the parts do on a real board.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board/buttons.h"
#include "board/buzzer.h"
#include "board/keypad.h"
#include "board/leds.h"
#include "board/motor.h"
#include "board/seg7.h"

namespace kasm51::board {
namespace {

constexpr uint8_t kDigitPattern[] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Four common-anode digits: segments on P1 (low lights), selects P2.0-P2.3
// (low selects). A scan shows "12.34" at `scan_hz` full scans a second
// (one cycle a microsecond), blanking between digits unless `ghost`.
Board scanning_board() {
  Board board;
  Seg7Options o;
  o.segments = port_pins_of(1);
  o.digits = {{2, 0}, {2, 1}, {2, 2}, {2, 3}};
  board.add(std::make_unique<Seg7>("seg", o));
  return board;
}
void scan(Board& board, uint64_t& cycle, uint64_t until, double scan_hz, bool blank = true) {
  const uint8_t shown[4] = {kDigitPattern[1], static_cast<uint8_t>(kDigitPattern[2] | 0x80), kDigitPattern[3],
                            kDigitPattern[4]};
  const auto per_digit = static_cast<uint64_t>(1e6 / scan_hz / 4);
  while (cycle < until) {
    for (int d = 0; d < 4 && cycle < until; ++d) {
      if (blank) board.latch_written(2, 0xFF, cycle += 2);
      board.latch_written(1, static_cast<uint8_t>(~shown[d]), cycle += 2);
      board.latch_written(2, static_cast<uint8_t>(~(1u << d)), cycle += 2);
      cycle += per_digit;
      board.advance(cycle);
    }
  }
}

TEST(Seg7, FastScanIsSteadySlowScanFlickers) {
  struct Case {
    double scan_hz;
    bool steady;
  };
  for (const Case c : {Case{1000, true}, Case{200, true}, Case{20, false}}) {
    SCOPED_TRACE(c.scan_hz);
    Board board = scanning_board();
    uint64_t cycle = 0;
    scan(board, cycle, 100000, c.scan_hz);
    // What the eye sees at twenty moments over the next 100 ms.
    int right = 0;
    for (int look = 0; look < 20; ++look) {
      scan(board, cycle, cycle + 5000, c.scan_hz);
      right += board.read_out("seg")->text == "12.34";
    }
    if (c.steady) {
      EXPECT_EQ(right, 20);
    } else {
      EXPECT_LT(right, 20);
    }
  }
}

TEST(Seg7, ADigitLeftSelectedShowsItsNeighbour) {
  // Without blanking, each new pattern first shows on the digit still
  // selected: faint at 1 kHz, but a digit never deselected shows them all.
  Board board = scanning_board();
  uint64_t cycle = 0;
  scan(board, cycle, 100000, 1000, false);
  EXPECT_EQ(board.read_out("seg")->text, "12.34");
  const auto* seg = board.find<Seg7>("seg");
  EXPECT_GT(seg->shares(board.now())[8 * 1 + 0], 0.0);  // segment a of "3" ghosting on the "2."
  // Digit 0's select held low all the time: it lights every pattern.
  board.latch_written(2, 0xFE, cycle += 2);
  for (int i = 0; i < 40; ++i) {
    board.latch_written(1, static_cast<uint8_t>(~kDigitPattern[1 + i % 2]), cycle += 250);
    board.latch_written(2, static_cast<uint8_t>(0xFE & ~(2u << (i % 2))), cycle += 2);
  }
  board.advance(cycle += 250);
  EXPECT_EQ(seg->seen(0, board.now()), kDigitPattern[1] | kDigitPattern[2]);
}

TEST(Seg7, PatternsAsText) {
  EXPECT_EQ(seg7_char(0x00), ' ');
  EXPECT_EQ(seg7_char(0x6F), '9');
  EXPECT_EQ(seg7_char(0x77), 'A');
  EXPECT_EQ(seg7_char(0x40), '-');
  EXPECT_EQ(seg7_char(0x01), '?');
  Board board = scanning_board();
  board.latch_written(1, 0x7F, 10);  // only dp, on all four digits
  board.latch_written(2, 0xF0, 11);
  board.advance(30000);
  EXPECT_EQ(board.read_out("seg")->text, " . . . .");
}

// A 4 x 4 keypad: rows P3.0-P3.3, columns P3.4-P3.7.
struct KeypadCase {
  const char* what;
  std::string pressed;
  uint8_t row_driven_low;  // the row the program drives low, 0-3
  uint8_t columns;         // the columns it reads (bit 0: the first column), 1 = high
};

TEST(Keypad, ScanAndGhosting) {
  const std::vector<KeypadCase> cases = {
      {"nothing pressed", "", 0, 0x0F},
      {"5 on its row", "5", 1, 0x0D},
      {"5 off its row", "5", 0, 0x0F},
      {"two keys on one row", "46", 1, 0x0A},
      {"D: row 3, column 3", "D", 3, 0x07},
      // 1, 2 and 4 pressed: row 1 drives column 0 through 4, which
      // drives row 0 through 1, which drives column 1 through 2: the 5
      // reads as pressed, a ghost.
      {"a ghost at the rectangle's fourth corner", "124", 1, 0x0C},
      {"no ghost with two of the corners", "14", 1, 0x0E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.add(std::make_unique<Keypad>("keypad", std::vector<Pin>{{3, 0}, {3, 1}, {3, 2}, {3, 3}},
                                       std::vector<Pin>{{3, 4}, {3, 5}, {3, 6}, {3, 7}}, "123A456B789C*0#D"));
    std::vector<Stimulus> items;
    for (char key : c.pressed) {
      Stimulus s;
      std::string error;
      ASSERT_TRUE(parse_stimulus("0c:press=" + std::string(1, key), s, error)) << error;
      items.push_back(s);
    }
    std::string error;
    ASSERT_TRUE(board.schedule(items, error)) << error;
    board.latch_written(3, static_cast<uint8_t>(0xFF & ~(1u << c.row_driven_low)), 10);
    const uint8_t pins = board.latches()[3] & board.drive()[3];
    EXPECT_EQ(pins >> 4, c.columns);
  }
}

TEST(Buttons, PressPullsLowAndBouncesForItsTime) {
  Board board;
  board.add(std::make_unique<Buttons>("buttons", std::vector<Pin>{{3, 2}}, false, 800));
  board.add(std::make_unique<Buttons>("switches", std::vector<Pin>{{3, 3}}, true, 0));
  Stimulus press, release, sw;
  std::string error;
  ASSERT_TRUE(parse_stimulus("1000c:press=P3.2", press, error));
  ASSERT_TRUE(parse_stimulus("5000c:release=P3.2", release, error));
  ASSERT_TRUE(parse_stimulus("2ms:press=P3.3", sw, error));
  ASSERT_TRUE(board.schedule({press, release, sw}, error)) << error;
  auto p32 = [&](uint64_t cycle) {
    board.advance(cycle);
    return (board.drive()[3] >> 2) & 1;
  };
  EXPECT_EQ(p32(999), 1);
  EXPECT_EQ(p32(1000), 0);   // closed
  EXPECT_EQ(p32(1100), 1);   // bounced open: eight stretches of 100 cycles
  EXPECT_EQ(p32(1200), 0);
  EXPECT_EQ(board.next_event(), 1300u);
  EXPECT_EQ(p32(1799), 1);
  EXPECT_EQ(p32(1800), 0);   // settled
  EXPECT_EQ(board.next_event(), 2000u);  // the switch
  EXPECT_EQ(p32(4000), 0);
  EXPECT_EQ((board.drive()[3] >> 3) & 1, 0);  // the switch holds
  EXPECT_EQ(p32(5000), 1);   // released, bouncing closed next
  EXPECT_EQ(p32(5150), 0);
  EXPECT_EQ(p32(6000), 1);
  EXPECT_EQ(board.read_out("switches")->number, 1);
  Stimulus ghost;
  ASSERT_TRUE(parse_stimulus("1s:press=7", ghost, error));
  EXPECT_FALSE(board.schedule({ghost}, error));
  EXPECT_EQ(error, "\"1s:press=7\": no key or button \"7\" on the board");
}

TEST(Leds, ActiveLowAndHigh) {
  Board board;
  board.add(std::make_unique<Leds>("leds", port_pins_of(1), false));
  board.add(std::make_unique<Leds>("bar", std::vector<Pin>{{2, 7}, {2, 6}}, true));
  EXPECT_EQ(board.read_out("leds")->number, 0);  // all high at reset: dark
  EXPECT_EQ(board.read_out("bar")->number, 3);
  board.latch_written(1, 0x0F, 5);
  board.latch_written(2, 0x7F, 6);
  EXPECT_EQ(board.read_out("leds")->number, 0xF0);
  EXPECT_EQ(board.read_out("bar")->number, 2);  // P2.7 low, P2.6 high
  EXPECT_FALSE(board.read_out("nothing"));
  EXPECT_FALSE(board.read_out("leds.line1"));
}

// As bright as the share of the last 20 ms each was lit: a PWM at a
// quarter's duty looks a quarter bright, a steady LED full, a dark one 0.
TEST(Leds, BrightnessIsTheShareLitInThePersistenceWindow) {
  Board board;
  auto leds = std::make_unique<Leds>("leds", port_pins_of(1), false, 20000);
  const Leds* l = leds.get();
  board.add(std::move(leds));
  board.latch_written(1, 0xFE, 10);  // P1.0 lit from cycle 10 on
  uint64_t cycle = 100;
  for (int period = 0; period < 400; ++period, cycle += 100) {
    board.latch_written(1, 0xFC, cycle);       // P1.1 lit for 25 cycles of each 100
    board.latch_written(1, 0xFE, cycle + 25);
  }
  const auto b = l->brightness(cycle);
  EXPECT_NEAR(b[0], 1.0, 0.001);
  EXPECT_NEAR(b[1], 0.25, 0.01);
  EXPECT_EQ(b[2], 0.0);
  // Dark again: after a whole window nothing of it is left.
  board.latch_written(1, 0xFF, cycle);
  EXPECT_EQ(l->brightness(cycle + 20000)[1], 0.0);
}

TEST(Motor, SpeedFromPwmDutyAndDirection) {
  struct Case {
    int duty;  // per cent, negative: on the reverse pin
    int speed;
  };
  for (const Case c : {Case{0, 0}, Case{25, 25}, Case{50, 50}, Case{100, 100}, Case{-75, -75}}) {
    SCOPED_TRACE(c.duty);
    Board board;
    board.add(std::make_unique<Motor>("motor", Pin{3, 6}, Pin{3, 7}, true, 20000));
    // A 1 kHz PWM: 1000 cycles a period, high for the duty's share.
    const uint8_t on = c.duty >= 0 ? 0x40 : 0x80;
    uint64_t cycle = 1;
    board.latch_written(3, 0x00, cycle);
    for (int period = 0; period < 60; ++period) {
      const auto high = static_cast<uint64_t>(std::abs(c.duty) * 10);
      if (high > 0) board.latch_written(3, on, cycle);
      if (high < 1000) board.latch_written(3, 0x00, cycle + high);
      cycle += 1000;
    }
    board.advance(cycle);
    EXPECT_EQ(board.read_out("motor")->number, c.speed);
  }
  Board still;
  still.add(std::make_unique<Motor>("motor", Pin{3, 6}, Pin{3, 7}, true, 20000));
  still.advance(50000);
  EXPECT_EQ(still.read_out("motor")->number, 0);  // both inputs high from reset: braked
}

TEST(Buzzer, PitchIsThePinsFrequency) {
  Board board;
  board.add(std::make_unique<Buzzer>("buzzer", Pin{1, 0}, 20000, 12e6));
  uint64_t cycle = 0;
  for (int i = 0; i < 100; ++i) {  // 2 kHz: 250 cycles low, 250 high
    board.latch_written(1, 0xFE, cycle += 250);
    board.latch_written(1, 0xFF, cycle += 250);
  }
  EXPECT_EQ(board.read_out("buzzer")->number, 2000);
  board.advance(cycle + 40000);
  EXPECT_EQ(board.read_out("buzzer")->number, 0);
}

}  // namespace
}  // namespace kasm51::board
