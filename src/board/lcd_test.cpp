#include "board/lcd.h"

#include <gtest/gtest.h>

#include "board/board.h"

namespace kasm51::board {
namespace {

// A program's side of the LCD's bus, cycle by cycle, on the default
// wiring of these tests: RS P2.0, RW P2.1, E P2.2, data P0 (8-bit) or
// P0.4-P0.7 (4-bit). At 12 MHz a machine cycle is 1 us.
class Bus {
 public:
  explicit Bus(bool four_bit, std::string size = "16x2") {
    LcdOptions o;
    o.rs = {2, 0};
    o.rw = Pin{2, 1};
    o.e = {2, 2};
    o.data = four_bit ? std::vector<Pin>{{0, 4}, {0, 5}, {0, 6}, {0, 7}} : port_pins_of(0);
    if (size == "20x4") o.columns = 20, o.lines = 4;
    four_bit_ = four_bit;
    auto part = std::make_unique<Lcd>("lcd", o);
    lcd = part.get();
    board.add(std::move(part));
  }
  void wait_us(uint64_t us) { cycle += us; }
  void write_port(int port, uint8_t value) { board.latch_written(port, value, ++cycle); }
  // One E pulse with RS, RW and the data bits set up first.
  void pulse(bool rs, bool rw, uint8_t data) {
    write_port(2, static_cast<uint8_t>(0xF8 | (rs ? 1 : 0) | (rw ? 2 : 0)));
    write_port(0, data);
    write_port(2, static_cast<uint8_t>(0xFC | (rs ? 1 : 0) | (rw ? 2 : 0)));
    read = board.drive()[0] & data;
    write_port(2, static_cast<uint8_t>(0xF8 | (rs ? 1 : 0) | (rw ? 2 : 0)));
  }
  // A byte, as the interface in use takes it.
  void send(bool rs, uint8_t byte) {
    if (four_bit_ && !lcd->eight_bit()) {
      pulse(rs, false, byte & 0xF0);
      pulse(rs, false, static_cast<uint8_t>(byte << 4));
    } else {
      pulse(rs, false, byte);
    }
  }
  uint8_t receive(bool rs) {
    if (four_bit_ && !lcd->eight_bit()) {
      pulse(rs, true, 0xFF);
      const uint8_t high = read & 0xF0;
      pulse(rs, true, 0xFF);
      return static_cast<uint8_t>(high | (read >> 4));
    }
    pulse(rs, true, 0xFF);
    return read;
  }
  void command(uint8_t byte, uint64_t us = 40) { send(false, byte), wait_us(us); }
  void text(std::string_view s) {
    for (char c : s) send(true, static_cast<uint8_t>(c)), wait_us(40);
  }
  // The initialisation by instruction of the datasheet: 15 ms, function
  // set 8-bit three times, then the interface and the lines.
  void init() {
    wait_us(15000);
    pulse(false, false, 0x30), wait_us(4100);
    pulse(false, false, 0x30), wait_us(100);
    pulse(false, false, 0x30), wait_us(40);
    if (four_bit_) pulse(false, false, 0x20), wait_us(40);
    command(four_bit_ ? 0x28 : 0x38);
    command(0x0C);
    command(0x01, 1600);
    command(0x06);
  }

  Board board;
  Lcd* lcd = nullptr;
  uint64_t cycle = 0;
  uint8_t read = 0xFF;
  bool four_bit_;
};

TEST(Lcd, InitialisationAndTextInBothInterfaces) {
  for (bool four_bit : {false, true}) {
    SCOPED_TRACE(four_bit ? "4-bit" : "8-bit");
    Bus bus(four_bit);
    bus.init();
    EXPECT_EQ(bus.lcd->eight_bit(), !four_bit);
    EXPECT_TRUE(bus.lcd->two_lines());
    EXPECT_TRUE(bus.lcd->display_on());
    bus.text("HELLO");
    bus.command(0xC0);
    bus.text("8051");
    EXPECT_EQ(bus.lcd->text(0), "HELLO");
    EXPECT_EQ(bus.lcd->text(1), "8051");
    EXPECT_EQ(bus.board.read_out("lcd")->text, "HELLO\n8051");
    EXPECT_EQ(bus.board.read_out("lcd.line2")->text, "8051");
    EXPECT_TRUE(bus.board.notes().empty()) << bus.board.notes().front().text;
  }
}

TEST(Lcd, PowerOnStateShowsNothing) {
  Bus bus(false);
  bus.wait_us(20000);
  bus.text("AB");  // written, but the display is off and in one-line mode
  EXPECT_EQ(bus.lcd->glass(), "");
  bus.command(0x0C);
  EXPECT_EQ(bus.lcd->glass(), "AB");
  EXPECT_FALSE(bus.lcd->two_lines());
}

// A byte to the controller: an instruction (I) or data (D).
struct Op {
  bool rs;
  uint8_t byte;
};
constexpr Op I(uint8_t b) { return {false, b}; }
constexpr Op D(uint8_t b) { return {true, b}; }

struct InstructionCase {
  const char* what;
  std::vector<Op> ops;  // after the initialisation and "ABCD"
  std::string line1, line2;
  uint8_t ac;
};

TEST(Lcd, EachInstruction) {
  const std::vector<InstructionCase> cases = {
      {"clear display", {I(0x01)}, "", "", 0x00},
      {"return home keeps the text", {I(0x02)}, "ABCD", "", 0x00},
      {"return home undoes a shift", {I(0x18), I(0x02)}, "ABCD", "", 0x00},
      {"shift the display left", {I(0x18)}, "BCD", "", 0x04},
      {"shift the display right", {I(0x1C)}, " ABCD", "", 0x04},
      {"cursor left twice, then a write over C", {I(0x10), I(0x10), D('x')}, "ABxD", "", 0x03},
      {"cursor right", {I(0x14), D('x')}, "ABCD x", "", 0x06},
      {"entry mode: decrement", {I(0x04), D('x'), D('y')}, "ABCyx", "", 0x02},
      {"entry mode: shift with each write", {I(0x07), D('x')}, "BCDx", "", 0x05},
      {"DDRAM address on line 2", {I(0xC5), D('x')}, "ABCD", "     x", 0x46},
      {"line 1 runs on into line 2", {I(0xA7), D('x'), D('y')}, "ABCD", "y", 0x41},
      {"display off", {I(0x08)}, "", "", 0x04},
      {"one-line mode hides line 2", {I(0xC0), D('x'), I(0x30)}, "ABCD", "", 0x41},
      {"user character 0 from CGRAM", {I(0x40), D(0x1F), D(0x11), I(0x80), D(0x00)}, "?BCD", "", 0x01},
      {"00h is no instruction", {I(0x00)}, "ABCD", "", 0x04},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bus bus(false);
    bus.init();
    bus.text("ABCD");
    for (const Op& op : c.ops) {
      bus.send(op.rs, op.byte);
      bus.wait_us(!op.rs && (op.byte == 0x01 || op.byte == 0x02) ? 1600 : 40);
    }
    EXPECT_EQ(bus.lcd->text(0), c.line1);
    EXPECT_EQ(bus.lcd->text(1), c.line2);
    EXPECT_EQ(bus.lcd->address_counter(), c.ac);
    EXPECT_TRUE(bus.board.notes().empty()) << bus.board.notes().front().text;
  }
}

TEST(Lcd, CgramHoldsTheUserCharacters) {
  Bus bus(false);
  bus.init();
  bus.command(0x48);  // character 1, row 0
  for (uint8_t row : {0x0E, 0x11, 0x1F}) bus.send(true, row), bus.wait_us(40);
  EXPECT_EQ(bus.lcd->cgram()[8], 0x0E);
  EXPECT_EQ(bus.lcd->cgram()[10], 0x1F);
  EXPECT_EQ(bus.lcd->address_counter(), 11);
  bus.command(0x80);
  bus.send(true, 0x01), bus.wait_us(40);
  EXPECT_EQ(bus.lcd->codes(0)[0], 0x01);
}

TEST(Lcd, ExecutionTimesInMachineCycles) {
  LcdOptions o;
  o.data = port_pins_of(0);
  const Lcd at12("lcd", o);
  EXPECT_EQ(at12.execution_cycles(false, 0x01), 1520u);  // 1.52 ms, 1 us a cycle
  EXPECT_EQ(at12.execution_cycles(false, 0x02), 1520u);
  EXPECT_EQ(at12.execution_cycles(false, 0x38), 37u);
  EXPECT_EQ(at12.execution_cycles(true, 'A'), 37u);
  EXPECT_EQ(at12.execution_cycles(false, 0x00), 0u);
  o.clock_hz = 11059200;
  const Lcd at11("lcd", o);
  EXPECT_EQ(at11.execution_cycles(false, 0x01), 1401u);  // 1400.8 cycles, rounded up
  EXPECT_EQ(at11.execution_cycles(false, 0x80), 35u);    // 34.1
}

TEST(Lcd, BusyFlagAndAddressReadsInBothInterfaces) {
  for (bool four_bit : {false, true}) {
    SCOPED_TRACE(four_bit ? "4-bit" : "8-bit");
    Bus bus(four_bit);
    bus.init();
    bus.text("AB");
    bus.send(false, 0x01);  // clear: busy for 1520 cycles
    EXPECT_EQ(bus.receive(false), 0x80);  // busy, the address counter at 0
    bus.wait_us(1600);
    EXPECT_EQ(bus.receive(false), 0x00);
    bus.text("Q");
    bus.command(0x80);
    EXPECT_EQ(bus.receive(true), 'Q');  // a data read moves the address on
    bus.wait_us(40);
    EXPECT_EQ(bus.receive(false), 0x01);
  }
}

TEST(Lcd, AWriteWhileBusyIsLostAndNoted) {
  Bus bus(false);
  bus.init();
  bus.send(false, 0x01);  // clear display, 1.52 ms
  const uint64_t clear_at = bus.cycle;
  bus.wait_us(100);
  bus.send(true, 'A');  // too soon
  ASSERT_EQ(bus.board.notes().size(), 1u);
  const Note note = bus.board.notes()[0];
  EXPECT_EQ(note.part, "lcd");
  EXPECT_EQ(note.cycle, bus.cycle);
  EXPECT_EQ(note.text, "41h (data 'A') written at cycle " + std::to_string(bus.cycle) +
                           " is lost: the controller is busy until cycle " + std::to_string(clear_at + 1520) +
                           " with 01h (clear display) from cycle " + std::to_string(clear_at));
  EXPECT_EQ(bus.lcd->glass(), "");
  // On the 4-bit interface the byte is lost whole, once, and the next
  // byte after the wait still pairs its nibbles right.
  Bus nibbles(true);
  nibbles.init();
  nibbles.send(false, 0x01);
  nibbles.send(true, 'A');
  EXPECT_EQ(nibbles.board.notes().size(), 1u);
  nibbles.wait_us(1600);
  nibbles.text("OK");
  EXPECT_EQ(nibbles.lcd->glass(), "OK");
  // A write before the power-on reset is over is lost too.
  Bus early(false);
  early.pulse(false, false, 0x38);
  ASSERT_EQ(early.board.notes().size(), 1u);
  EXPECT_NE(early.board.notes()[0].text.find("the reset at power-on"), std::string::npos);
}

// A program that writes while busy for ever: the notes are counted all,
// the first and the newest kept, in bounded memory.
TEST(Lcd, NotesStayBoundedWhateverTheirNumber) {
  Bus bus(false);  // busy for 10 ms after power-on: each write is lost
  constexpr uint64_t kWrites = 2000;
  for (uint64_t i = 0; i < kWrites; ++i) bus.pulse(true, false, static_cast<uint8_t>('A' + i % 26));
  const std::vector<Note> kept = bus.board.notes();
  EXPECT_EQ(bus.board.note_count(), kWrites);
  EXPECT_EQ(bus.board.note_count("lcd"), kWrites);
  ASSERT_EQ(kept.size(), Board::kFirstNotes + Board::kNewestNotes);
  EXPECT_EQ(bus.board.notes_left_out(), kWrites - kept.size());
  for (std::size_t i = 1; i < kept.size(); ++i) EXPECT_LT(kept[i - 1].cycle, kept[i].cycle) << i;
  EXPECT_EQ(kept.back().cycle, bus.cycle);  // the newest is there
}

TEST(Lcd, TwentyByFourLines) {
  Bus bus(false, "20x4");
  bus.init();
  const std::pair<uint8_t, const char*> lines[] = {{0x80, "1"}, {0xC0, "2"}, {0x94, "3"}, {0xD4, "4"}};
  for (const auto& [address, text] : lines) {
    bus.command(address);
    bus.text(text);
  }
  EXPECT_EQ(bus.lcd->glass(), "1\n2\n3\n4");
  EXPECT_EQ(bus.board.read_out("lcd.line4")->text, "4");
}

}  // namespace
}  // namespace kasm51::board
