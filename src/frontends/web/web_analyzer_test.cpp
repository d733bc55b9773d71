// The page's logic analyzer on its machine: what it records, run in the
// worker's slices (with steps, a reset, a switch of the page's between
// them), makes the VCD file kasm51-sim --vcd writes for the same program.
#include "web_analyzer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sim_command.h"
#include "web_board.h"
#include "web_run.h"
#include "web_sim.h"

namespace kasm51::web {
namespace {

// Toggles P1.0 every 8 cycles 30 times, sends "Hi" at 9600 baud between,
// writes P2, and halts.
constexpr const char* kProgram =
    "\torg 0\n\tmov scon,#40h\n\tmov tmod,#20h\n\tmov th1,#0fdh\n\tsetb tr1\n"
    "\tmov r0,#30\nloop:\tcpl p1.0\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tdjnz r0,loop\n"
    "\tmov sbuf,#48h\n\tjnb ti,$\n\tclr ti\n\tmov p2,#5ah\n\tmov sbuf,#69h\n\tjnb ti,$\n\tclr ti\n"
    "\tmov p1,#0\nhere:\tsjmp here\n\tend\n";

std::string cli_vcd(const std::string& source, const std::vector<std::string>& extra) {
  // A file of each test's own: the tests may run at once.
  static int runs = 0;
  const std::string base = ::testing::TempDir() + "web_analyzer_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::to_string(++runs);
  {
    std::ofstream out(base + ".asm", std::ios::binary);
    out << source;
  }
  std::vector<std::string> args = {base + ".asm", "--vcd", base + ".vcd"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::ostringstream out, err;
  std::istringstream in;
  run_sim_command(args, out, err, in);
  EXPECT_NE(err.str().find("halted at"), std::string::npos) << err.str();
  std::ifstream vcd(base + ".vcd", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(vcd)), std::istreambuf_iterator<char>());
}

void run_to_stop(SimSession& s, uint64_t slice) {
  begin_run(s, {});
  do s.session.resume(sim::Slice{slice, 0});
  while (s.session.running());
}

TEST(WebAnalyzer, TheRecordingIsTheVcdFileOfTheCommand) {
  const WebRun run = assemble(kProgram);
  ASSERT_EQ(run.status, 0) << run.errors;
  struct Case {
    const char* name;
    std::vector<std::string> args;  // kasm51-sim's for the same run
    void (*drive)(SimSession&, PinRecorder&);
    uint64_t slice;
  } cases[] = {
      {"recorded from the load, in slices of 7 instructions", {}, nullptr, 7},
      {"recorded from the load, in one slice", {}, nullptr, 0},
      {"a switch of the page's holding P3.5 low",
       {"--pin", "P3.5=0"},
       [](SimSession& s, PinRecorder& r) {
         s.session.drive_port(3, 0xDF);
         r.drive_changed(s.session);
       },
       13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s;
    PinRecorder recorder;
    recorder.record(s.session, true);
    ASSERT_EQ(load_program(s, run.object), "");
    recorder.attach(s.session);
    if (c.drive) c.drive(s, recorder);
    // A few steps first, as the page's Step makes them.
    for (int i = 0; i < 5; ++i) s.session.step();
    run_to_stop(s, c.slice);
    EXPECT_EQ(recorder.history().vcd(12e6), cli_vcd(kProgram, c.args));
  }
}

TEST(WebAnalyzer, WithThePagesBoardOnThePinsTheRecordingIsTheVcdFileOfTheCommandWithTheBoard) {
  const WebRun run = assemble(kProgram);
  ASSERT_EQ(run.status, 0) << run.errors;
  SimSession s;
  PageBoard board;
  PinRecorder recorder;
  ASSERT_EQ(load_program(s, run.object), "");
  ASSERT_EQ(set_board(s, board, "default", 12e6), "");
  recorder.record(s.session, true, board_link(board));
  EXPECT_EQ(s.session.attached(), board_link(board));  // the board's link carries the recording
  run_to_stop(s, 11);
  const std::string vcd = recorder.history().vcd(12e6);
  EXPECT_EQ(vcd, cli_vcd(kProgram, {"--board", "default"}));
  // After a reset, as the page makes one: the board again, recorded from the start.
  s.session.reset();
  attach_pins(s, board, recorder);
  EXPECT_EQ(s.session.attached(), board_link(board));
  run_to_stop(s, 0);
  EXPECT_EQ(recorder.history().vcd(12e6), vcd);
  // Recording off: the board stays on the pins.
  recorder.record(s.session, false, board_link(board));
  EXPECT_EQ(s.session.attached(), board_link(board));
}

TEST(WebAnalyzer, AResetStartsTheRecordingAgainAndStoppingDetaches) {
  const WebRun run = assemble(kProgram);
  ASSERT_EQ(run.status, 0) << run.errors;
  SimSession s;
  PinRecorder recorder;
  ASSERT_EQ(load_program(s, run.object), "");
  recorder.attach(s.session);
  EXPECT_EQ(s.session.attached(), nullptr);  // not recording: the machine at full speed
  recorder.record(s.session, true);
  EXPECT_NE(s.session.attached(), nullptr);
  run_to_stop(s, 50);
  const std::string first = recorder.history().vcd(11.0592e6);
  s.session.reset();
  recorder.attach(s.session);
  EXPECT_EQ(recorder.history().size(), 0u);
  run_to_stop(s, 50);
  EXPECT_EQ(recorder.history().vcd(11.0592e6), first);
  EXPECT_EQ(first, cli_vcd(kProgram, {"--clock", "11.0592MHz"}));
  recorder.record(s.session, false);
  EXPECT_EQ(s.session.attached(), nullptr);
}

TEST(WebAnalyzer, TheWindowAndTheEdgesAsTheWorkerReadsThem) {
  board::PinHistory h;
  h.pins(0, board::kReleased);
  h.pins(100, {0xFF, 0xFE, 0xFF, 0xFF});
  h.serial_sent(150, 'A');
  h.pins(200, {0xFF, 0xFF, 0xFF, 0xFF});
  const std::string bytes = window_bytes(h, 50, 250, 0xFFFFFFFF, 3, 100);
  std::vector<double> v(bytes.size() / 8);
  ASSERT_EQ(bytes.size(), v.size() * 8);
  std::memcpy(v.data(), bytes.data(), bytes.size());
  const std::vector<double> expected = {
      4, 0, 0, 0xFFFFFFFF, 2, 1,               // kept, dropped, begins, start, rows, bytes
      100, 100, 0xFFFFFEFF, 1 << 8, 1,         // P1.0 low
      200, 200, 0xFFFFFFFF, 1 << 8, 1,         // P1.0 high
      150, 1, 'A',                             // the byte sent
  };
  EXPECT_EQ(v, expected);
  EXPECT_EQ(nearest_change(h, 100, 1 << 8, 0, true), 200);
  EXPECT_EQ(nearest_change(h, 100, 1 << 8, 0, false), -1);
  EXPECT_EQ(nearest_change(h, 0, 0, 1, true), 150);
  EXPECT_EQ(nearest_change(h, 0, 0, 2, true), -1);
}

}  // namespace
}  // namespace kasm51::web
