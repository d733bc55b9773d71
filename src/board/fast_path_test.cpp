// A board on a session's pins, run the fast way (the machine at full speed
// between the instructions the board sees and its own events) against the
// board told after every instruction: the board examples and random
// port-heavy programs leave the same machine, the same board and the same
// trace of the pins, in one run and in slices.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "board/board_file.h"
#include "board/machine_link.h"
#include "board/stimulus.h"
#include "board/vcd.h"
#include "sim/session.h"
#include "sim_support.h"

namespace kasm51::board {
namespace {

struct BoardRunCase {
  std::string name;
  std::string source;
  std::string board_text;         // empty: the default board
  std::vector<std::string> stimulus;
  std::string serial_in;
  uint64_t steps = 300000;
  uint64_t slice = 0;             // 0: one run; else resumed in slices of so many instructions
  bool vcd = true;
};

// What a run leaves: the machine, the board's notes and read-outs, the
// trace, the bytes handed on at the pauses.
struct Outcome {
  sim::Machine machine;
  sim::Stop stop = sim::Stop::kNone;
  std::vector<Note> notes;
  std::vector<std::string> read_outs;
  std::string vcd;
  std::string taken;
};

Outcome run(const BoardRunCase& setup, bool every_instruction) {
  Outcome out;
  SimProgram program;
  EXPECT_TRUE(assemble_source("t.asm", setup.source, program)) << setup.name << "\n" << program.console;
  std::optional<Board> board;
  if (setup.board_text.empty()) {
    board = default_board();
  } else {
    BoardError error;
    board = read_board(setup.board_text, "t.toml", error);
    EXPECT_TRUE(board) << error.message();
    if (!board) return out;
  }
  std::vector<Stimulus> items(setup.stimulus.size());
  std::string error;
  for (std::size_t i = 0; i < items.size(); ++i)
    EXPECT_TRUE(parse_stimulus(setup.stimulus[i], items[i], error)) << error;
  EXPECT_TRUE(board->schedule(items, error)) << error;
  VcdTrace trace;
  sim::Session s;
  s.load(program.segments);
  const std::vector<uint8_t> in(setup.serial_in.begin(), setup.serial_in.end());
  s.feed_serial(in);
  s.set_serial_line(sim::SerialPace::kLine, 1, nullptr);
  BoardLink link(*board, setup.vcd ? &trace : nullptr);
  s.attach(&link);
  s.tell_every_instruction(every_instruction);
  sim::RunRequest request;
  request.steps = setup.steps;
  request.pause_cycles = 997;
  request.pause = [&out](sim::Session& session) { out.taken += session.take_serial(); };
  if (setup.slice == 0) {
    out.stop = s.run(request);
  } else {
    s.begin(request);
    do out.stop = s.resume({setup.slice, 0});
    while (s.running());
  }
  out.taken += s.take_serial();
  out.machine = s.state();
  out.notes = board->notes();
  for (const char* name : {"lcd", "seg", "leds", "buttons", "motor"}) {
    const std::optional<ReadOut> r = board->read_out(name);
    out.read_outs.push_back(!r ? "-" : r->is_text ? r->text : std::to_string(r->number));
  }
  out.vcd = trace.text();
  return out;
}

void expect_alike(const BoardRunCase& setup) {
  const Outcome fast = run(setup, false);
  const Outcome each = run(setup, true);
  const std::string& what = setup.name;
  EXPECT_EQ(fast.stop, each.stop) << what;
  sim::expect_same(fast.machine, each.machine, what);
  const sim::Machine &a = fast.machine, &b = each.machine;
  EXPECT_EQ(a.serial_sent, b.serial_sent) << what;
  EXPECT_EQ(a.last.address, b.last.address) << what;
  EXPECT_EQ(a.last.interrupt, b.last.interrupt) << what;
  EXPECT_EQ(a.sbuf_in, b.sbuf_in) << what;
  EXPECT_EQ(a.pin_drive, b.pin_drive) << what;
  EXPECT_EQ(a.last_p3, b.last_p3) << what;
  ASSERT_EQ(fast.notes.size(), each.notes.size()) << what;
  for (std::size_t i = 0; i < fast.notes.size(); ++i) {
    EXPECT_EQ(fast.notes[i].cycle, each.notes[i].cycle) << what << " note " << i;
    EXPECT_EQ(fast.notes[i].text, each.notes[i].text) << what << " note " << i;
  }
  EXPECT_EQ(fast.read_outs, each.read_outs) << what;
  EXPECT_EQ(fast.vcd, each.vcd) << what;
  EXPECT_EQ(fast.taken, each.taken) << what;
}

std::string example(const std::string& name) {
  std::ifstream in(std::string(KASM51_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BoardFastPath, TheBoardExamplesRunAsWhenToldEveryInstruction) {
  const std::vector<std::string> keys = {"2ms:press=5", "10ms:release=5", "20ms:press=0", "30ms:release=0",
                                         "40ms:press=#", "50ms:release=#"};
  auto of = [](std::string name, std::string board, std::vector<std::string> stimulus, uint64_t steps) {
    BoardRunCase c;
    c.source = example(name + ".asm");
    c.name = std::move(name);
    c.board_text = std::move(board);
    c.stimulus = std::move(stimulus);
    c.steps = steps;
    return c;
  };
  std::vector<BoardRunCase> setups = {
      of("counter", "", {"1ms:press=P3.2", "3ms:release=P3.2"}, 300000),
      of("keypad", "", keys, 700000),
      of("lcd", "", {}, 300000),
      of("motor", example("motor.toml"), {}, 300000),
  };
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    BoardRunCase sliced = setups[n];
    sliced.name += " in slices";
    sliced.slice = 1237;
    setups.push_back(sliced);
  }
  // A jump to itself until a button raises INT0 (edge) or INT1 (level),
  // whose routines write the LEDs: the wait runs on until each press.
  BoardRunCase wait;
  wait.name = "a loop waiting for the buttons";
  wait.source =
      "\torg 0\n\tljmp main\n\torg 3\n\tinc 30h\n\tmov p1,30h\n\treti\n\torg 13h\n\tinc 31h\n\tcpl p1.7\n"
      "\treti\nmain:\tsetb it0\n\tmov ie,#85h\nwait:\tsjmp wait\n\tend\n";
  wait.stimulus = {"1ms:press=P3.2", "2ms:release=P3.2", "5ms:press=P3.3", "5100us:release=P3.3",
                   "9ms:press=P3.2", "30ms:release=P3.2"};
  setups.push_back(wait);
  wait.name += " in slices";
  wait.slice = 333;
  setups.push_back(wait);
  BoardRunCase bare = setups[1];
  bare.name += " without a trace";
  bare.vcd = false;
  setups.push_back(bare);
  for (const BoardRunCase& setup : setups) expect_alike(setup);
}

// Idle mode until a button raises INT0 (edge): an idle that no interrupt
// can end with the pins as they are goes on while the board has an event
// to come, and ends at the press; with timer 0's interrupt on as well, the
// press is seen at its cycle, not at the timer's next overflow. Each press
// counts once, whichever way the board is told.
TEST(BoardFastPath, IdleWaitsForTheBoardsNextEvent) {
  BoardRunCase idle;
  idle.source =
      "\torg 0\n\tljmp main\n\torg 3\n\tinc 30h\n\treti\n\torg 0bh\n\tinc 31h\n\treti\n"
      "main:\tsetb it0\n\tmov ie,#81h\nsleep:\torl pcon,#1\n\tsjmp sleep\n\tend\n";
  idle.stimulus = {"1ms:press=P3.2", "2ms:release=P3.2", "7ms:press=P3.2", "7100us:release=P3.2"};
  BoardRunCase timed = idle;
  // Timer 0 in mode 2 overflows every 256 cycles, its interrupt on.
  const std::string with_timer = "main:\tsetb it0\n\tmov tmod,#02h\n\tsetb tr0\n\tmov ie,#83h\n";
  timed.source.replace(timed.source.find("main:"), timed.source.find("sleep:") - timed.source.find("main:"), with_timer);
  for (BoardRunCase c : {idle, timed}) {
    for (const uint64_t slice : {uint64_t{0}, uint64_t{7}}) {
      c.name = std::string(c.source == idle.source ? "idle" : "idle with timer 0's interrupt") +
               (slice ? " in slices" : "");
      c.slice = slice;
      expect_alike(c);
      const Outcome out = run(c, false);
      EXPECT_EQ(out.machine.iram[0x30], 2) << c.name;  // both presses, each once
      if (c.source == idle.source) {
        EXPECT_EQ(out.stop, sim::Stop::kIdle) << c.name;  // nothing more to come
      }
    }
  }
}

// A random program that works the ports in every way an instruction can:
// writes (MOV, read-modify-write, bit operations, XCH, POP, DJNZ), reads
// of the pins, the serial port both ways, and interrupts from the board's
// buttons, the timers (some counting the pins) and the serial port, with
// a routine at each vector that touches a port too.
std::string port_heavy(uint64_t& seed) {
  auto next = [&seed](unsigned n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<unsigned>(seed % n);
  };
  const char* ports[] = {"p0", "p1", "p2", "p3"};
  auto port = [&] { return std::string(ports[next(4)]); };
  auto pin = [&] { return port() + "." + std::to_string(next(8)); };
  auto byte = [&] { return std::to_string(next(256)); };
  std::string s = "\torg 0\n\tljmp start\n";
  const char* vectors[] = {"3", "0Bh", "13h", "1Bh", "23h"};
  for (const char* v : vectors) {
    s += "\torg ";
    s += v;
    s += "\n\tcpl ";
    s += pin();
    s += "\n\tinc 40h\n\treti\n";
  }
  s += "\torg 60h\nstart:\tmov sp,#70h\n";
  s += "\tmov tmod,#" + std::to_string(0x20 | (next(2) ? 0x06 : 0x02)) + "\n";  // T0 counts pins or cycles
  s += "\tmov th1,#0FDh\n\tmov scon,#50h\n\tmov th0,#" + byte() + "\n";
  s += "\tmov tcon,#" + std::to_string(0x50 | next(16)) + "\n";  // both timers on; IT0, IT1 at random
  s += "\tmov ip,#" + std::to_string(next(32)) + "\n\tmov ie,#" + std::to_string(0x80 | next(32)) + "\n";
  s += "loop:\tnop\n";
  for (int i = 0; i < 60; ++i) {
    std::string l = "l";
    l += std::to_string(i);
    switch (next(22)) {
      case 0: s += "\tmov " + port() + ",#" + byte() + "\n"; break;
      case 1: s += "\tmov " + port() + ",a\n"; break;
      case 2: s += "\tmov a," + port() + "\n"; break;
      case 3: s += "\torl " + port() + ",#" + byte() + "\n"; break;
      case 4: s += "\tanl " + port() + ",a\n"; break;
      case 5: s += "\txrl " + port() + ",#" + byte() + "\n"; break;
      case 6: s += std::string(next(2) ? "\tsetb " : "\tclr ") + pin() + "\n"; break;
      case 7: s += "\tcpl " + pin() + "\n"; break;
      case 8: s += "\tmov c," + pin() + "\n\tmov " + pin() + ",c\n"; break;
      case 9: s += std::string(next(2) ? "\tjb " : "\tjnb ") + pin() + "," + l + "\n\tinc r2\n" + l + ":\tnop\n"; break;
      case 10: s += "\tjbc " + pin() + "," + l + "\n\tinc r3\n" + l + ":\tnop\n"; break;
      case 11: s += std::string(next(2) ? "\tinc " : "\tdec ") + port() + "\n"; break;
      case 12: s += "\tdjnz " + port() + "," + l + "\n" + l + ":\tnop\n"; break;
      case 13: s += "\txch a," + port() + "\n"; break;
      case 14: s += "\tpush " + port() + "\n\tpop " + port() + "\n"; break;
      case 15: s += "\tmov " + port() + "," + port() + "\n"; break;
      case 16: s += "\tadd a," + port() + "\n\tcjne a," + port() + "," + l + "\n" + l + ":\tnop\n"; break;
      case 17: s += "\tjnb ti," + l + "\n\tclr ti\n\tmov sbuf,a\n" + l + ":\tnop\n"; break;
      case 18: s += "\tjnb ri," + l + "\n\tmov a,sbuf\n\tclr ri\n" + l + ":\tnop\n"; break;
      case 19: s += "\tmov r7,#" + std::to_string(1 + next(40)) + "\n" + l + ":\tdjnz r7," + l + "\n"; break;
      case 20: s += "\tmov a,tl0\n\tmov 30h,a\n"; break;
      default: s += "\tmov 31h," + port() + "\n\tinc a\n"; break;
    }
  }
  s += "\tljmp loop\n\tend\n";
  return s;
}

TEST(BoardFastPath, RandomPortHeavyProgramsRunAsWhenToldEveryInstruction) {
  uint64_t seed = 0x5DEECE66Dull;
  for (int i = 0; i < 40; ++i) {
    BoardRunCase setup;
    setup.name = "program " + std::to_string(i);
    setup.source = port_heavy(seed);
    setup.steps = 40000;
    // Buttons on INT0 and INT1, keys of the keypad, T0 and T1 pulled from
    // outside, at times spread over the run.
    const char* keys[] = {"press=P3.2", "release=P3.2", "press=P3.3", "release=P3.3", "press=5",
                          "release=5", "P3.4=0", "P3.4=1", "P3.5=0", "P3.5=1"};
    for (int k = 0; k < 12; ++k) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      setup.stimulus.push_back(std::to_string((seed >> 33) % 60000) + "c:" + keys[(seed >> 20) % 10]);
    }
    setup.serial_in = "kasm51";
    setup.slice = i % 3 == 0 ? 0 : 101 + static_cast<uint64_t>(i);
    setup.vcd = i % 4 != 3;
    expect_alike(setup);
  }
}

// The line as kasm51-sim's --serial-in gives it: one character at a time,
// asked for as the line can carry it.
class Line : public sim::SerialSource {
 public:
  explicit Line(std::string text) : text_(std::move(text)) {}
  int32_t next() override { return at_ < text_.size() ? static_cast<uint8_t>(text_[at_++]) : kEnd; }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

TEST(BoardFastPath, EachCharacterReceivedIsInTheTraceBothWays) {
  const char* source =
      "\tmov tmod,#20h\n\tmov th1,#0fdh\n\tmov tl1,#0fdh\n\tsetb tr1\n\tmov scon,#50h\n\tmov r0,#30h\n"
      "w:\tjnb ri,w\n\tclr ri\n\tmov @r0,sbuf\n\tinc r0\n\tcjne r0,#33h,w\nd:\tsjmp d\n\tend\n";
  for (bool every : {false, true}) {
    SimProgram program;
    ASSERT_TRUE(assemble_source("t.asm", source, program)) << program.console;
    Board board = default_board();
    VcdTrace trace;
    Line line("hi!");
    sim::Session s;
    s.load(program.segments);
    s.set_serial_line(sim::SerialPace::kLine, 0, &line);
    BoardLink link(board, &trace);
    s.attach(&link);
    s.tell_every_instruction(every);
    sim::RunRequest request;
    request.steps = 100000;
    EXPECT_EQ(s.run(request), sim::Stop::kHalt) << every;
    EXPECT_EQ(s.state().iram[0x32], '!') << every;
    for (const char* rxd : {"b01101000 r\n", "b01101001 r\n", "b00100001 r\n"})
      EXPECT_NE(trace.text().find(rxd), std::string::npos) << rxd << every;
  }
}

}  // namespace
}  // namespace kasm51::board
