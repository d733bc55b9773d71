// The board in the page: a board file with a fault is refused with its
// line and reason; the board examples run with the board attached as the
// worker runs them, in slices, to the read-outs kasm51-sim --dump gives;
// a key pressed from the page reaches the program; a reset makes the
// board afresh; the view shows the LCD's glass with its cursor and user
// characters, and the writes lost while the controller was busy.
#include "web_board.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/sim_command.h"
#include "web_run.h"

namespace kasm51::web {
namespace {

std::string example(const std::string& name) {
  std::ifstream in(std::string(KASM51_SOURCE_DIR) + "/examples/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void finish(SimSession& s) {
  do s.session.resume(sim::Slice{20000, 0});
  while (s.session.running());
}

TEST(WebBoard, ABoardFileWithAFaultIsRefusedWithItsLineAndNothingIsAttached) {
  SimSession s;
  PageBoard b;
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {"[[part]]\ntype = \"buttons\"\npins = [\"P3.2\"]\n[[part]]\ntype = \"switches\"\npins = [\"P3.2\"]\n",
       "4: pin P3.2 is used twice for outputs: by the switches and by the buttons (line 1)"},
      {"[[part]]\ntype = \"lamp\"\n", "2: unknown part \"lamp\" (leds, buttons"},
      {"[[part]\n", "1: Error while parsing table header"},
  };
  for (const auto& c : cases) {
    const std::string fault = set_board(s, b, c.text, 12e6);
    EXPECT_TRUE(fault.starts_with(c.fault)) << fault;
    EXPECT_EQ(s.session.attached(), nullptr);
    EXPECT_FALSE(b.board);
    EXPECT_EQ(board_parts(b), "[]");
    EXPECT_EQ(board_readouts(b), "null");
  }
  EXPECT_EQ(set_board(s, b, "default", 12e6), "");
  EXPECT_NE(s.session.attached(), nullptr);
  EXPECT_EQ(board_parts(b).substr(0, 120),
            std::string(R"([{"name":"leds","type":"leds","pins":[["led0","P1.0"],["led1","P1.1"],["led2","P1.2"],)"
                        R"(["led3","P1.3"],["led4","P1.4"],["led5")")
                .substr(0, 120));
  std::string error;
  EXPECT_FALSE(press_key(s, b, "X", true, error));
  EXPECT_EQ(error, "\"press=X\": no key or button \"X\" on the board");
  EXPECT_FALSE(set_stimulus(s, b, "2ms:press=5\n5ms:pres=5", error));
  EXPECT_TRUE(error.starts_with("at: '5ms:pres=5' is no stimulus")) << error;
  EXPECT_FALSE(set_stimulus(s, b, "2ms:press=Z", error));
  EXPECT_EQ(error, "at: \"2ms:press=Z\": no key or button \"Z\" on the board");
  EXPECT_EQ(set_board(s, b, "", 12e6), "");
  EXPECT_EQ(s.session.attached(), nullptr);
}

TEST(WebBoard, TheBoardExamplesReadOutAsTheCommandLineDumpsThem) {
  const struct {
    const char* file;
    const char* board;  // "default" or a board file of examples/
    const char* stimulus;
    const char* readouts;
    const char* serial;
    const char* dumped;  // what kasm51-sim --dump shows of it
  } cases[] = {
      {"counter.asm", "default", "", R"({"leds":0,"buttons":0,"seg":"0025","lcd":["",""],"faults":[]})", "", "seg=\"0025\"\n"},
      {"lcd.asm", "default", "", R"({"leds":0,"buttons":0,"seg":"    ","lcd":["hello","8051"],"faults":[]})", "",
       "lcd.line1=\"hello\"\nlcd.line2=\"8051\"\n"},
      {"motor.asm", "motor.toml", "", R"({"motor":75,"faults":[]})", "", "motor=75\n"},
      {"keypad.asm", "default", "2ms:press=5\n10ms:release=5\n20ms:press=0\n30ms:release=0\n40ms:press=#\n50ms:release=#",
       nullptr, "50#", "buttons=00h\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SimSession s;
    PageBoard b;
    ASSERT_EQ(start_simulation(s, example(c.file), "until done"), "");
    const std::string text = std::string(c.board) == "default" ? "default" : example(c.board);
    ASSERT_EQ(set_board(s, b, text, 12e6), "");
    std::string error;
    ASSERT_TRUE(set_stimulus(s, b, c.stimulus, error)) << error;
    finish(s);
    EXPECT_EQ(s.session.state().stop, sim::Stop::kBreakpoint);
    if (c.readouts) {
      EXPECT_EQ(board_readouts(b), c.readouts);
    }
    EXPECT_EQ(s.session.state().serial_out, c.serial);

    // kasm51-sim on the same run dumps the same read-outs.
    std::vector<std::string> args = {std::string(KASM51_SOURCE_DIR) + "/examples/" + c.file, "--board",
                                     std::string(c.board) == "default" ? "default"
                                                                       : std::string(KASM51_SOURCE_DIR) + "/examples/" + c.board,
                                     "--until", "done", "--dump"};
    for (std::string_view rest = c.stimulus; !rest.empty();) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      args.insert(args.end(), {"--at", std::string(rest.substr(0, end))});
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(run_sim_command(args, out, err, in), 0) << err.str();
    const std::string dump = out.str();
    const std::string board = dump.substr(std::min(dump.find("board:\n"), dump.size()));
    EXPECT_NE(board.find(c.dumped), std::string::npos) << board;
  }
}

TEST(WebBoard, AKeyPressedFromThePageReachesTheProgramAndAResetMakesTheBoardAfresh) {
  SimSession s;
  PageBoard b;
  const WebRun run = assemble(example("keypad.asm"));
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(load_program(s, run.object), "");
  ASSERT_EQ(set_board(s, b, "default", 12e6), "");
  std::string error;
  s.session.begin(sim::RunRequest{});
  s.session.resume(sim::Slice{0, 5000});
  ASSERT_TRUE(press_key(s, b, "7", true, error)) << error;
  EXPECT_NE(board_view(b).find(R"("keys":"123A456B789C*0#D","columns":4,"pressed":[false,false,false,false,false,false,false,false,true,)"),
            std::string::npos);
  s.session.resume(sim::Slice{0, 15000});
  ASSERT_TRUE(press_key(s, b, "7", false, error)) << error;
  // The character goes out at 9600 baud: about a millisecond.
  s.session.resume(sim::Slice{0, 20000});
  EXPECT_EQ(s.session.state().serial_out, "7");

  s.session.reset();
  attach_board(s, b);
  EXPECT_EQ(s.session.attached(), &*b.link);
  EXPECT_EQ(b.board->now(), 0u);
  std::string released = "\"pressed\":[false";
  for (int i = 1; i < 16; ++i) released += ",false";
  EXPECT_NE(board_view(b).find(released + "]"), std::string::npos)
      << board_view(b);
}

TEST(WebBoard, TheViewShowsTheGlassWithItsCursorUserCharactersAndLostWrites) {
  // An 8-bit LCD: RS on P3.0, E on P3.1, D0-D7 on P1. The program waits
  // out the power-on, sets two lines, the display on with its cursor, one
  // user character (its top row all dots), then writes "A" and that
  // character; a last write right behind the one before it is lost.
  const char* board = "[[part]]\ntype = \"lcd\"\nrs = \"P3.0\"\ne = \"P3.1\"\ndata = \"P1\"\n";
  const char* source = R"(rs      equ     0B0h
en      equ     0B1h
        org     0
        clr     en
        mov     r6, #30
w1:     mov     r7, #250
w2:     djnz    r7, w2
        djnz    r6, w1
        clr     rs
        mov     a, #38h
        acall   put
        mov     a, #0Eh
        acall   put
        mov     a, #40h
        acall   put
        setb    rs
        mov     a, #1Fh
        acall   put
        clr     rs
        mov     a, #80h
        acall   put
        setb    rs
        mov     a, #41h
        acall   put
        mov     a, #0
        acall   put
        mov     p1, #42h
        setb    en
        clr     en
        setb    en
        clr     en
done:   sjmp    done
put:    mov     p1, a
        setb    en
        clr     en
        mov     r7, #30
d:      djnz    r7, d
        ret
        end
)";
  SimSession s;
  PageBoard b;
  ASSERT_EQ(start_simulation(s, source, "until done"), "");
  ASSERT_EQ(set_board(s, b, board, 12e6), "");
  finish(s);
  const std::string view = board_view(b);
  EXPECT_NE(view.find(R"("codes":[[65,0,66,32,)"), std::string::npos) << view;
  EXPECT_NE(view.find(R"("cursor":[0,3],"underline":true,"blink":false,"tall":false,"busy":true,"cgram":[31,0,)"),
            std::string::npos)
      << view;
  EXPECT_NE(view.find(R"("notes":1,"lastNotes":[{"cycle":)"), std::string::npos) << view;
  EXPECT_NE(view.find("42h (data 'B') written at cycle"), std::string::npos) << view;
  const std::string readouts = board_readouts(b);
  EXPECT_TRUE(readouts.starts_with(R"({"lcd":["A?B",""],"faults":[{"cycle":)")) << readouts;
}

TEST(WebBoard, TheViewShowsTheBuzzersPitchAndASwitchThePageClosed) {
  // A square wave on P1.0 of 504 machine cycles a period: 1984 Hz at 12
  // MHz, as kasm51-sim --board --dump reads it out; a switch closed from
  // the page (its pin named in any case) pulls its pin low and stays closed.
  const char* board = "[[part]]\ntype = \"buzzer\"\npin = \"P1.0\"\n[[part]]\ntype = \"switches\"\npins = [\"P3.4\"]\n";
  SimSession s;
  PageBoard b;
  ASSERT_EQ(start_simulation(s, " org 0\nloop: cpl p1.0\n mov r7,#124\nd: djnz r7,d\n sjmp loop\n end\n", "cycles 200000"), "");
  ASSERT_EQ(set_board(s, b, board, 12e6), "");
  EXPECT_EQ(board_parts(b), R"([{"name":"buzzer","type":"buzzer","pins":[["pin","P1.0"]]},)"
                            R"({"name":"switches","type":"switches","pins":[["switch","P3.4"]]}])");
  s.session.resume(sim::Slice{0, 1000});
  std::string error;
  ASSERT_TRUE(press_key(s, b, "p3.4", true, error)) << error;
  finish(s);
  EXPECT_EQ(s.session.state().cycles, 200000u);
  const std::string view = board_view(b);
  EXPECT_NE(view.find(R"({"name":"buzzer","type":"buzzer","pitch":1984})"), std::string::npos) << view;
  EXPECT_NE(view.find(R"("pins":["P3.4"],"closed":[true])"), std::string::npos) << view;
  EXPECT_EQ(board_readouts(b), R"({"buzzer":1984,"switches":1,"faults":[]})");
  // The switch's pin reads low.
  EXPECT_EQ(sim::port_pins(s.session.state(), 3) & 0x10, 0);
}

}  // namespace
}  // namespace kasm51::web
