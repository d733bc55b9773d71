// The board file, the stimulus file and the pins' trace; and a whole run
// of an 8051 program on the default board.
#include "board/board_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "board/lcd.h"
#include "board/machine_link.h"
#include "sim_support.h"

namespace kasm51::board {
namespace {

TEST(BoardFile, TheDefaultBoardAndTheIssuesForms) {
  const Board board = default_board();
  EXPECT_EQ(board.parts().size(), 5u);
  EXPECT_TRUE(board.find<Lcd>("lcd"));
  EXPECT_EQ(board.read_out("seg")->text, "    ");
  BoardError error;
  const auto read = read_board(R"(
clock_hz = 11059200
[[part]]
type = "leds"
pins = ["P1.0", "P1.1"]
active = "high"
[[part]]
type = "buttons"
pins = ["P3.2", "P3.3"]
bounce_ms = 5
[[part]]
type = "seg7"
segments = "P1"
digits = ["P2.0", "P2.1", "P2.2", "P2.3"]
segment_active = "low"
digit_active = "low"
[[part]]
type = "lcd"
size = "20x4"
rs = "P2.5"
rw = "P2.6"
e = "P2.7"
data = ["P0.4", "P0.5", "P0.6", "P0.7"]
[[part]]
type = "keypad"
rows = ["P3.0", "P3.1", "P3.4", "P3.5"]
columns = ["P0.0", "P0.1", "P0.2"]
[[part]]
type = "motor"
forward = "P3.6"
reverse = "P3.7"
[[part]]
type = "buzzer"
name = "beeper"
pin = "P2.4"
)",
                               "lab.toml", error);
  ASSERT_TRUE(read) << error.message();
  EXPECT_EQ(read->clock_hz(), 11059200);
  EXPECT_EQ(read->parts().size(), 7u);
  EXPECT_EQ(read->find<Lcd>("lcd")->lines(), 4);
  EXPECT_EQ(read->read_out("leds")->number, 3);
  EXPECT_EQ(read->read_out("beeper")->number, 0);
}

TEST(BoardFile, TheReadmeShowsTheDefaultBoard) {
  std::ifstream in(std::string(KASM51_SOURCE_DIR) + "/README.md", std::ios::binary);
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(readme.find("```toml\n" + std::string(default_board_text()) + "```\n"), std::string::npos);
}

TEST(BoardFile, FaultsAreRefusedWithTheLineAndReason) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[[part]]\ntype = \"lamp\"\n",
       "b.toml:2: unknown part \"lamp\" (leds, buttons, switches, seg7, lcd, keypad, motor, buzzer)"},
      {"[[part]]\ntype = \"leds\"\npins = \"P1\"\ncolour = \"red\"\n", "b.toml:4: unknown key \"colour\" for a leds"},
      {"[[part]]\ntype = \"leds\"\npins = [\"P1.0\", \"P5.1\"]\n",
       "b.toml:3: pins: a pin is named as \"P1.0\", not \"P5.1\""},
      {"[[part]]\ntype = \"buttons\"\npins = \"P3\"\n[[part]]\ntype = \"keypad\"\nrows = [\"P1.0\", \"P1.1\", "
       "\"P1.2\", \"P1.3\"]\ncolumns = [\"P3.4\", \"P1.5\", \"P1.6\"]\n",
       "b.toml:4: pin P3.4 is used twice for outputs: by the keypad and by the buttons (line 1)"},
      {"[[part]]\ntype = \"leds\"\npins = [\"P1.0\", \"P1.0\"]\n", "b.toml:1: pin P1.0 is used twice in the leds"},
      {"[[part]]\ntype = \"lcd\"\nrs = \"P2.0\"\ne = \"P2.1\"\ndata = [\"P0.0\"]\n",
       "b.toml:5: data has 4 or 8 pins, not 1"},
      {"[[part]]\ntype = \"lcd\"\nrs = \"P2.0\"\ndata = \"P0\"\n", "b.toml:1: the part needs e"},
      {"[[part]]\ntype = \"keypad\"\nrows = [\"P1.0\", \"P1.1\", \"P1.2\", \"P1.3\"]\ncolumns = [\"P3.4\", "
       "\"P3.5\", \"P3.6\"]\nkeys = \"123\"\n",
       "b.toml:5: keys has one character for each of the 12 keys, not 3"},
      {"[[part]]\ntype = \"leds\"\npins = \"P1\"\n[[part]]\ntype = \"leds\"\npins = \"P2\"\n",
       "b.toml:4: a second part named \"leds\" (give it a name = \"...\")"},
      {"[[part]]\ntype = \"leds\"\npins = \"P1\"\nactive = \"hi\"\n",
       "b.toml:4: active is \"low\" or \"high\", not \"hi\""},
      {"speed = 3\n", "b.toml:1: unknown key \"speed\" (part, clock_hz)"},
      {"[[part]\ntype = \"leds\"\n", nullptr},  // bad TOML: toml++'s own reason
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BoardError error;
    EXPECT_FALSE(read_board(c.text, "b.toml", error));
    if (c.message) {
      EXPECT_EQ(error.message(), c.message);
    } else {
      EXPECT_EQ(error.line, 1);
      EXPECT_FALSE(error.reason.empty());
    }
  }
  // Parts that only watch a pin may share it (an LED bar on the digits' bus).
  BoardError error;
  EXPECT_TRUE(read_board("[[part]]\ntype = \"leds\"\npins = \"P0\"\n[[part]]\ntype = \"seg7\"\nsegments = "
                         "\"P0\"\ndigits = [\"P2.0\"]\n",
                         "b.toml", error))
      << error.message();
}

TEST(BoardFile, EveryCutOrBrokenCharacterOfTheDefaultBoardIsReadOrRefused) {
  // Each character of the default board's file dropped, or turned into a
  // quote, a bracket or a digit: a board or a fault with a reason, never
  // a crash.
  const std::string text(default_board_text());
  int refused = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (const char* with : {"", "\"", "[", "9", "\n"}) {
      std::string broken = text;
      broken.replace(i, 1, with);
      BoardError error;
      if (!read_board(broken, "b.toml", error)) {
        ++refused;
        EXPECT_FALSE(error.reason.empty()) << broken;
      }
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(Stimulus, ItemsAndFiles) {
  struct Case {
    const char* text;
    uint64_t cycle;  // at 12 MHz
    Stimulus::Kind kind;
    const char* key;
  };
  const Case cases[] = {
      {"5ms:press=5", 5000, Stimulus::Kind::kPress, "5"},
      {"1s:release=5", 1000000, Stimulus::Kind::kRelease, "5"},
      {"12000c:P3.2=0", 12000, Stimulus::Kind::kPin, ""},
      {"2.5us:press=P3.3", 3, Stimulus::Kind::kPress, "P3.3"},
  };
  for (const Case& c : cases) {
    Stimulus s;
    std::string error;
    ASSERT_TRUE(parse_stimulus(c.text, s, error)) << error;
    EXPECT_EQ(s.cycle(12e6), c.cycle) << c.text;
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.key, c.key);
  }
  Stimulus s;
  std::string error;
  for (const char* bad : {"press=5", "5m:press=5", "5ms:push=5", "5ms:P3.2=2", ".5ms:press=1", "ms:press=1"}) {
    EXPECT_FALSE(parse_stimulus(bad, s, error)) << bad;
  }
  std::vector<Stimulus> items;
  EXPECT_TRUE(parse_stimulus_file("# a lab's keys\n5ms:press=5\n\n  6ms:release=5  # up\n7ms:press=#\t# the key #\n",
                                  "keys.txt", items, error));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].key, "#");
  EXPECT_FALSE(parse_stimulus_file("5ms:press=5\n6ms release=5\n", "keys.txt", items, error));
  EXPECT_EQ(error, "keys.txt:2: \"6ms release=5\": no time (TIME:ACTION, as 5ms:press=5)");
}

// The default board's LCD (4-bit: D4-D7 on P2.4-P2.7, RS P3.5, RW P3.6,
// E P3.7) driven by a program that polls the busy flag, with the digits
// and LEDs, run on the machine.
constexpr const char* kLcdProgram = R"(        mov p1,#0f0h        ; LEDs 0-3 lit
        clr p3.6            ; RW and RS high from reset: write instructions
        clr p3.5
        mov r7,#30          ; about 15 ms of power-on wait
w1:     mov r6,#250
        djnz r6,$
        djnz r7,w1
        mov a,#30h
        acall nib
        acall dly
        mov a,#30h
        acall nib
        acall dly
        mov a,#30h
        acall nib
        acall dly
        mov a,#20h          ; the 4-bit interface
        acall nib
        acall dly
        mov a,#28h
        acall cmd
        mov a,#0ch
        acall cmd
        mov a,#01h
        acall cmd
        mov a,#48h         ; H
        acall dat
        mov a,#49h         ; I
        acall dat
        sjmp $
cmd:    clr p3.5
        sjmp byte
dat:    setb p3.5
byte:   push acc
        acall nib
        pop acc
        swap a
        acall nib
        clr p3.5            ; then wait while the busy flag is set
        setb p3.6
        orl p2,#0f0h
busy:   setb p3.7
        mov a,p2
        clr p3.7
        setb p3.7
        clr p3.7
        jb acc.7,busy
        clr p3.6
        ret
nib:    anl p2,#0fh         ; the high nibble of A on P2.4-P2.7
        anl a,#0f0h
        orl p2,a
        setb p3.7
        clr p3.7
        ret
dly:    mov r6,#250         ; 500 us
        djnz r6,$
        ret
)";

TEST(BoardRun, AnLcdProgramPollingTheBusyFlagOnTheDefaultBoard) {
  sim::Machine m = sim::load_source(kLcdProgram);
  Board board = default_board();
  sim::RunLimits limits;
  limits.max_instructions = 100000;
  EXPECT_EQ(run_on_board(m, board, limits), sim::Stop::kHalt);
  EXPECT_EQ(board.read_out("lcd")->text, "HI");
  EXPECT_EQ(board.read_out("leds")->number, 0x0F);
  for (const Note& n : board.notes()) ADD_FAILURE() << n.cycle << ": " << n.text;
}

TEST(BoardRun, ThePinsAndTheSerialLineAsAVcdFileThatGtkwaveReads) {
  sim::Machine m = sim::load_source(
      " mov scon,#40h\n mov tmod,#20h\n mov th1,#0fdh\n setb tr1\n mov p1,#0aah\n"
      " mov sbuf,#41h\n jnb ti,$\n mov p1,#55h\n sjmp $\n");
  Board board;  // no parts: the pins as the program sets them
  VcdTrace trace(board.clock_hz());
  sim::RunLimits limits;
  limits.max_instructions = 10000;
  EXPECT_EQ(run_on_board(m, board, limits, &trace), sim::Stop::kHalt);
  const std::string& vcd = trace.text();
  for (const char* line : {"$timescale 1 ns $end", "$var wire 8 1 P1 [7:0] $end", "$var wire 1 I P1_0 $end",
                           "$var wire 8 t TXD [7:0] $end", "b10101010 1", "b01000001 t", "b01010101 1"}) {
    EXPECT_NE(vcd.find(line), std::string::npos) << line;
  }
  // mov p1,#0aah starts at cycle 7 and writes at the end of its first
  // cycle: 8 us.
  EXPECT_NE(vcd.find("#8000\nb10101010 1\n"), std::string::npos) << vcd;
  // Each change after its time, times rising.
  EXPECT_LT(vcd.find("b10101010 1"), vcd.find("b01000001 t"));
  EXPECT_LT(vcd.find("b01000001 t"), vcd.find("b01010101 1"));

  // GTKWave's vcd2fst reads it, and fst2vcd gives the byte back.
  if (std::system("command -v vcd2fst >/dev/null 2>&1 && command -v fst2vcd >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "vcd2fst and fst2vcd (Debian's gtkwave) are not installed";
  }
  const std::string base = ::testing::TempDir() + "board_trace";
  {
    std::ofstream out(base + ".vcd", std::ios::binary);
    out << vcd;
    ASSERT_TRUE(out.good());
  }
  const std::string convert = "vcd2fst " + base + ".vcd " + base + ".fst >" + base + ".log 2>&1 && fst2vcd " +
                              base + ".fst >" + base + ".back.vcd 2>>" + base + ".log";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  std::ifstream back(base + ".back.vcd", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("TXD"), std::string::npos);
  EXPECT_NE(text.find("b01000001 "), std::string::npos) << text;
}

TEST(BoardRun, AKeypadScanReadsTheKeyPressedAtItsTime) {
  // Rows P1.0-P1.3 low one at a time, the columns P1.4-P1.7 read: the row
  // into 31h, the columns into 30h.
  sim::Machine m = sim::load_source(
      "scan: mov r0,#0\n mov a,#0feh\n"
      "row: mov p1,a\n mov r2,a\n mov a,p1\n anl a,#0f0h\n cjne a,#0f0h,found\n"
      " mov a,r2\n rl a\n inc r0\n cjne r0,#4,row\n sjmp scan\n"
      "found: mov 30h,a\n mov 31h,r0\n sjmp $\n");
  Board board = default_board();
  std::vector<Stimulus> keys(1);
  std::string error;
  ASSERT_TRUE(parse_stimulus("5ms:press=6", keys[0], error)) << error;
  ASSERT_TRUE(board.schedule(keys, error)) << error;
  sim::RunLimits limits;
  limits.max_instructions = 100000;
  EXPECT_EQ(run_on_board(m, board, limits), sim::Stop::kHalt);
  EXPECT_EQ(m.iram[0x31], 1);     // the second row
  EXPECT_EQ(m.iram[0x30], 0xB0);  // the third column low
  EXPECT_GE(m.cycles, 5000u);
}

TEST(BoardRun, AWriteTooSoonIsNoted) {
  // The same program without the power-on wait: its first nibble is lost.
  std::string hasty = kLcdProgram;
  hasty.replace(hasty.find("mov r7,#30"), 10, "mov r7,#1 ");
  sim::Machine m = sim::load_source(hasty);
  Board board = default_board();
  sim::RunLimits limits;
  limits.max_instructions = 100000;
  run_on_board(m, board, limits);
  ASSERT_FALSE(board.notes().empty());
  EXPECT_NE(board.notes().front().text.find("is lost: the controller is busy until cycle 10000 with the reset at power-on"),
            std::string::npos)
      << board.notes().front().text;
}

}  // namespace
}  // namespace kasm51::board

namespace kasm51::board {
namespace {

// A session with the board attached: the LCD program run in slices of
// every few sizes leaves the same machine, glass and notes as the run in
// one piece; and an idle machine wakes at a button pressed at its time.
sim::Session session_of(const std::string& source) {
  SimProgram program;
  EXPECT_TRUE(assemble_source("t.asm", source, program)) << program.console;
  sim::Session s;
  s.load(program.segments);
  return s;
}

TEST(BoardSession, SlicesEndWhereTheRunInOnePieceEnds) {
  sim::Session whole = session_of(kLcdProgram);
  Board whole_board = default_board();
  BoardLink whole_link(whole_board);
  whole.attach(&whole_link);
  sim::RunRequest request;
  request.steps = 100000;
  EXPECT_EQ(whole.run(request), sim::Stop::kHalt);
  for (uint64_t slice : {1u, 7u, 1000u}) {
    sim::Session s = session_of(kLcdProgram);
    Board board = default_board();
    BoardLink link(board);
    s.attach(&link);
    s.begin(request);
    sim::Stop why;
    do why = s.resume({slice, 0});
    while (s.running());
    EXPECT_EQ(why, sim::Stop::kHalt) << slice;
    EXPECT_EQ(s.state().cycles, whole.state().cycles) << slice;
    EXPECT_EQ(s.state().iram, whole.state().iram) << slice;
    EXPECT_EQ(board.read_out("lcd")->text, "HI") << slice;
    EXPECT_EQ(board.notes().size(), whole_board.notes().size()) << slice;
  }
}

TEST(BoardSession, ALoopWaitingForAButtonRunsOnUntilItIsPressed) {
  // INT0 on the falling edge; SJMP $ until then, the interrupt counted in
  // 30h (and the address of "seen" left in 31h).
  const char* source =
      "\torg 0\n\tljmp main\n\torg 3\n\tinc 30h\n\tmov 31h,#seen\n\treti\n"
      "main:\tsetb it0\n\tmov ie,#81h\nwait:\tsjmp wait\nseen:\tsjmp seen\n\tend\n";
  for (bool pressed : {false, true}) {
    sim::Session s = session_of(source);
    Board board = default_board();
    std::vector<Stimulus> press(1);
    std::string error;
    ASSERT_TRUE(parse_stimulus("3ms:press=P3.2", press[0], error)) << error;
    if (pressed) {
      ASSERT_TRUE(board.schedule(press, error)) << error;
    }
    BoardLink link(board);
    s.attach(&link);
    sim::RunRequest request;
    request.cycles = 10000;
    // Without a press to come the loop is a halt at once, as on the bare
    // machine; with one, the interrupt comes at 3 ms and the loop halts after.
    EXPECT_EQ(s.run(request), sim::Stop::kHalt) << pressed;
    EXPECT_EQ(s.state().iram[0x30], pressed ? 1 : 0) << pressed;
    EXPECT_EQ(s.state().pc, 0x0E) << pressed;
    EXPECT_EQ(s.state().iram[0x31], pressed ? 0x10 : 0) << pressed;
    EXPECT_EQ(s.state().cycles >= 3000, pressed) << s.state().cycles;
    // A reset detaches the board: its time cannot go back.
    s.reset();
    EXPECT_EQ(s.attached(), nullptr);
  }
}

}  // namespace
}  // namespace kasm51::board
