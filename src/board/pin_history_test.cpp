// The pin history against the VCD trace it replays into, its bound, and
// the windows and edges the page's analyzer draws and measures.
#include "board/pin_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/machine_link.h"
#include "sim_support.h"

namespace kasm51::board {
namespace {

Ports p1(uint8_t value) { return {0xFF, value, 0xFF, 0xFF}; }

// A program run on an empty board, heard once by a VCD trace and once by
// a history: the history's file is the trace's, byte for byte.
TEST(PinHistory, ItsVcdFileIsTheTracesOfTheSameRun) {
  struct Case {
    const char* name;
    const char* source;
    double clock_hz;
  } cases[] = {
      {"a pin toggled in a loop", " mov r0,#20\nloop: cpl p1.0\n djnz r0,loop\n sjmp $\n", 12e6},
      {"ports written, at 11.0592 MHz", " mov p1,#0aah\n mov p2,#0\n mov p1,#55h\n mov p0,#0fh\n sjmp $\n", 11.0592e6},
      {"serial bytes between pin changes",
       " mov scon,#40h\n mov tmod,#20h\n mov th1,#0fdh\n setb tr1\n mov p1,#0aah\n"
       " mov sbuf,#41h\n jnb ti,$\n clr ti\n mov sbuf,#42h\n jnb ti,$\n mov p1,#55h\n sjmp $\n",
       12e6},
      {"nothing but the pins at reset", " sjmp $\n", 12e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::RunLimits limits;
    limits.max_instructions = 20000;
    VcdTrace trace(c.clock_hz);
    {
      sim::Machine m = sim::load_source(c.source);
      Board board(c.clock_hz);
      run_on_board(m, board, limits, &trace);
    }
    PinHistory history;
    {
      sim::Machine m = sim::load_source(c.source);
      Board board(c.clock_hz);
      run_on_board(m, board, limits, &history);
    }
    EXPECT_EQ(history.dropped(), 0u);
    EXPECT_EQ(history.vcd(c.clock_hz), trace.text());
  }
}

// Calls fed by hand: the history keeps what a trace would write, drops the
// oldest beyond its bound, and then starts its file at the oldest kept,
// with the levels the pins had there.
TEST(PinHistory, KeepsTheNewestChangesWithinItsBound) {
  using Feed = std::function<void(PinSink&)>;
  struct Case {
    const char* name;
    std::size_t capacity;
    Feed feed;
    std::size_t kept;
    uint64_t dropped;
    Feed same_file;  // what a trace hears to write the history's file
  } cases[] = {
      {"repeated levels are no change", 8,
       [](PinSink& s) {
         s.pins(0, kReleased);
         s.pins(5, kReleased);
         s.pins(7, p1(0xFE));
         s.pins(9, p1(0xFE));
       },
       2, 0,
       [](PinSink& s) {
         s.pins(0, kReleased);
         s.pins(7, p1(0xFE));
       }},
      {"a byte before any pins starts from the pins released", 8,
       [](PinSink& s) {
         s.serial_sent(12, 'A');
         s.pins(20, p1(0));
       },
       3, 0,
       [](PinSink& s) {
         s.serial_sent(12, 'A');
         s.pins(20, p1(0));
       }},
      {"cut by the bound: the oldest kept starts the file", 3,
       [](PinSink& s) {
         for (uint64_t c = 0; c < 6; ++c) s.pins(10 * c, p1(static_cast<uint8_t>(c)));
       },
       3, 3,
       [](PinSink& s) {
         s.pins(30, p1(2));
         for (uint64_t c = 3; c < 6; ++c) s.pins(10 * c, p1(static_cast<uint8_t>(c)));
       }},
      {"cut where a byte is the oldest kept", 2,
       [](PinSink& s) {
         s.pins(0, p1(0x0F));
         s.pins(4, p1(0xF0));
         s.serial_received(8, 'x');
         s.pins(9, p1(0x33));
       },
       2, 2,
       [](PinSink& s) {
         s.pins(8, p1(0xF0));
         s.serial_received(8, 'x');
         s.pins(9, p1(0x33));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PinHistory history(c.capacity);
    c.feed(history);
    EXPECT_EQ(history.size(), c.kept);
    EXPECT_EQ(history.dropped(), c.dropped);
    VcdTrace trace;
    c.same_file(trace);
    EXPECT_EQ(history.vcd(12e6), trace.text());
    history.clear();
    EXPECT_EQ(history.size(), 0u);
    EXPECT_EQ(history.vcd(12e6), VcdTrace().text());
  }
}

// P1.0 toggling every 10 cycles from cycle 100 (low first), P1.1 low at
// 160, a byte sent at 130, and P2 (not chosen) low from 141.
PinHistory toggling() {
  PinHistory h;
  h.pins(0, kReleased);
  uint8_t v = 0xFF;
  for (uint64_t c = 100; c < 200; c += 10) {
    v ^= 0x01;
    if (c == 160) v ^= 0x02;
    h.pins(c, {0xFF, v, static_cast<uint8_t>(c > 140 ? 0x00 : 0xFF), 0xFF});
    if (c == 130) h.serial_sent(130, 'U');
    if (c == 140) h.pins(141, {0xFF, v, 0x00, 0xFF});
  }
  return h;
}

TEST(PinHistory, AWindowHoldsTheChosenChangesMergedByColumn) {
  const PinHistory h = toggling();
  PinChoice p1_0;
  p1_0.pins = 1u << 8;
  p1_0.sent = p1_0.received = false;

  // Wide enough: every change of P1.0 a row of its own.
  PinWindow w = h.window(120, 160, p1_0, 100);
  ASSERT_TRUE(w.begins.has_value());
  EXPECT_EQ(*w.begins, 0u);
  EXPECT_EQ(w.start, p1(0xFF));  // after the change at 110
  ASSERT_EQ(w.rows.size(), 4u);  // 120, 130, 140, 150
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(w.rows[i].cycle, 120 + 10 * i);
    EXPECT_EQ(w.rows[i].count, 1u);
    EXPECT_EQ(w.rows[i].changed, 1u << 8);
  }
  EXPECT_TRUE(w.bytes.empty());  // the serial line not chosen
  EXPECT_EQ(w.rows[2].levels[2], 0xFF);
  EXPECT_EQ(w.rows[3].levels[2], 0x00);  // P2's change at 141 in the levels, not a row

  // Two columns of 50 cycles: the changes of each merged.
  w = h.window(100, 200, p1_0, 2);
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_EQ(w.rows[0].cycle, 100u);
  EXPECT_EQ(w.rows[0].last, 140u);
  EXPECT_EQ(w.rows[0].count, 5u);
  EXPECT_EQ(w.rows[0].levels, (Ports{0xFF, 0xFE, 0x00, 0xFF}));  // after 140 and 141
  EXPECT_EQ(w.rows[1].count, 5u);

  // Every signal: P1.1's change and the byte too.
  w = h.window(150, 170, PinChoice{}, 100);
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_EQ(w.rows[1].changed, 3u << 8);
  w = h.window(0, 1000, PinChoice{}, 1000);
  ASSERT_EQ(w.bytes.size(), 1u);
  EXPECT_EQ(w.bytes[0].cycle, 130u);
  EXPECT_TRUE(w.bytes[0].sent);
  EXPECT_EQ(w.bytes[0].byte, 'U');

  // Before anything heard, and an empty window.
  EXPECT_FALSE(PinHistory().window(0, 10, PinChoice{}, 10).begins.has_value());
  EXPECT_TRUE(h.window(50, 50, PinChoice{}, 10).rows.empty());
}

// Columns of more changes than are looked at one by one: still the pins
// that changed there, the count of the changes, the levels at the end.
TEST(PinHistory, ADenseColumnIsSummedUp) {
  PinHistory h;
  h.pins(0, kReleased);
  uint8_t v1 = 0xFF;
  for (uint64_t c = 1000; c < 2000; ++c) {  // P1.0 every cycle, P1.1 once
    v1 ^= 0x01;
    if (c == 1500) v1 &= 0xFD;
    h.pins(c, p1(v1));
  }
  const uint8_t first = v1;
  uint8_t p2 = 0xFF;
  for (uint64_t c = 3000; c < 4000; ++c) {  // P2 (not chosen) every cycle, P1.2 once
    p2 ^= 0xFF;
    if (c == 3500) v1 &= 0xFB;
    h.pins(c, {0xFF, v1, p2, 0xFF});
  }
  PinChoice port1;
  port1.pins = 0xFFu << 8;
  const PinWindow w = h.window(0, 10000, port1, 10);
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_EQ(w.rows[0].cycle, 1000u);
  EXPECT_EQ(w.rows[0].last, 1999u);
  EXPECT_EQ(w.rows[0].changed, 3u << 8);
  EXPECT_EQ(w.rows[0].count, 1000u);
  EXPECT_EQ(w.rows[0].levels, p1(first));
  EXPECT_EQ(w.rows[1].changed, 1u << 10);
  EXPECT_GE(w.rows[1].cycle, 3000u);
  EXPECT_LE(w.rows[1].cycle, 3500u);
  EXPECT_EQ(w.rows[1].levels, (Ports{0xFF, v1, p2, 0xFF}));
  // Zoomed in, each change a row of its own again.
  EXPECT_EQ(h.window(1400, 1600, port1, 1000).rows.size(), 200u);
  // As wide as cycles go: one column, every change in its row.
  const PinWindow all = h.window(0, UINT64_MAX, port1, 1);
  ASSERT_EQ(all.rows.size(), 1u);
  EXPECT_EQ(all.rows[0].changed, 7u << 8);
  EXPECT_EQ(all.rows[0].last, 3999u);
}

TEST(PinHistory, TheNextAndThePreviousChangeOfAChosenSignal) {
  const PinHistory h = toggling();
  PinChoice p1_1;
  p1_1.pins = 1u << 9;
  p1_1.sent = p1_1.received = false;
  PinChoice serial;
  serial.pins = 0;
  struct Case {
    const char* name;
    uint64_t cycle;
    const PinChoice& choice;
    bool forward;
    std::optional<uint64_t> found;
  } cases[] = {
      {"the next, from between two", 105, PinChoice{}, true, 110},
      {"the next, from a change: the one after it", 110, PinChoice{}, true, 120},
      {"the previous, from a change: the one before it", 110, PinChoice{}, false, 100},
      {"a pin that changes once", 0, p1_1, true, 160},
      {"none after the last", 160, p1_1, true, std::nullopt},
      {"none before the first", 160, p1_1, false, std::nullopt},
      {"the serial line alone", 0, serial, true, 130},
      {"from the end back", UINT64_MAX, PinChoice{}, false, 190},
      {"nothing after the end", UINT64_MAX, PinChoice{}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.next_change(c.cycle, c.choice, c.forward), c.found);
  }
}

}  // namespace
}  // namespace kasm51::board
