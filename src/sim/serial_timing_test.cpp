// The serial port's flags at their machine cycle in every mode, while the
// rest of the machine runs ahead of it: a byte sent and one received in
// each mode (SMOD clear and set), SCON and SBUF read and written in the
// middle of a byte, and an interrupt-driven sender that idles between its
// bytes. Timer 0 counts the cycles and the program keeps its count at each
// flag, so that a flag one cycle early or late changes a byte of RAM. A
// run in one piece and one in single steps end alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim_support.h"

namespace kasm51::sim {
namespace {

// The program `name` names: "send" or "recv" (or an interrupt-driven
// sender, "irq" idle between its bytes, "busy" in a loop that touches no
// SFR), the serial mode, "s" for SMOD set.
std::string serial_program(const std::string& name) {
  const std::size_t digit = name.find_first_of("0123");
  const int mode = name[digit] - '0';
  const bool smod = name.size() > digit + 1;
  char scon[8];
  if (name.starts_with("irq") || name.starts_with("busy")) {
    const bool idle = name.starts_with("irq");
    std::snprintf(scon, sizeof scon, "%03Xh", 0x10 | (mode << 6));
    return std::string(
               " ljmp start\n org 23h\n jbc ri,r\n clr ti\n mov @r1,tl0\n inc r1\n inc a\n mov sbuf,a\n"
               "r: reti\n org 40h\n"
               "start: mov r1,#40h\n mov a,#30h\n mov tmod,#21h\n mov th1,#0fdh\n mov tl1,#0fdh\n setb tr1\n"
               " setb tr0\n mov scon,#") +
           scon + "\n mov ie,#90h\n mov sbuf,a\nl: mov r7,#" + (idle ? "50" : "7") + "\nd: djnz r7,d\n" +
           (idle ? " orl pcon,#1\n" : " nop\n") + " cjne r1,#50h,l\n"
                  " clr es\n sjmp $\n end\n";
  }
  const bool send = name.starts_with("send");
  std::snprintf(scon, sizeof scon, "%03Xh", (mode << 6) | (send ? 0 : 0x10));
  std::string s = " mov tmod,#21h\n mov th1,#0fdh\n mov tl1,#0fdh\n setb tr1\n";
  if (!send) s += " setb tr0\n";
  s += std::string(" mov scon,#") + scon + "\n";
  if (smod) s += " orl pcon,#80h\n";
  if (send)
    return s +
           " setb tr0\n mov sbuf,#41h\nw1: jnb ti,w1\n clr tr0\n mov 30h,tl0\n mov 31h,th0\n"
           " clr ti\n mov tl0,#0\n mov th0,#0\n setb tr0\n mov sbuf,#42h\n nop\n nop\n nop\n mov a,scon\n"
           " mov 32h,a\n orl scon,#0\n mov 33h,sbuf\n setb 0c8h\n nop\n mov 34h,scon\nw2: jnb ti,w2\n clr tr0\n"
           " mov 35h,tl0\n mov 36h,th0\n sjmp $\n end\n";
  return s +
         "w1: jnb ri,w1\n mov 30h,tl0\n mov 31h,th0\n clr ri\n mov 32h,sbuf\n mov 33h,scon\n"
         "w2: mov a,scon\n jnb acc.0,w2\n mov 34h,tl0\n mov 35h,th0\n mov 36h,sbuf\n clr ri\nw3: jnb ri,w3\n"
         " mov 37h,tl0\n mov 38h,th0\n sjmp $\n end\n";
}

std::string hex_of(const uint8_t* bytes, std::size_t n) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    out += two;
  }
  return out;
}

TEST(SimSerial, FlagsComeAtTheirCycleInEveryMode) {
  struct Case {
    const char* program;
    bool wait_for_ri;     // the line's pace: each character once RI is clear
    uint64_t cycles;      // when the program halts
    const char* ram30;    // 30h-3Fh: the counts at the flags, SCON and SBUF as read
    const char* ram40;    // 40h-4Fh: the interrupt-driven sender's counts
  };
  const char* zero = "00000000000000000000000000000000";
  const Case cases[] = {
      {"send0", false, 55, "0B000000021200000000000000000000", zero},
      {"recv0", false, 61, "0D0068101F0069300000000000000000", zero},
      {"send1", false, 1759, "63034000406203000000000000000000", zero},
      {"recv1", false, 2849, "95036854550769140B00000000000000", zero},
      {"send1s", false, 897, "B301400040B201000000000000000000", zero},
      {"recv1s", false, 1889, "95036854750569540700000000000000", zero},
      {"irq1", false, 14850, zero, "6CD53EA71079E24BB41D86EF58C12A93"},
      {"busy1", false, 14888, zero, "6CD642AD1680EC58C4309C0874E04CB8"},
      {"send2", false, 141, "39008000803A00000000000000000000", zero},
      {"recv2", false, 243, "3D006894790069B20000000000000000", zero},
      {"recv2", true, 205, "3D0068947F0069C00000000000000000", zero},
      {"send2s", false, 89, "1F008000801E00000000000000000000", zero},
      {"recv2s", false, 157, "3D0068945B0069780000000000000000", zero},
      {"recv2s", true, 147, "3D006894610069860000000000000000", zero},
      {"irq2", false, 12886, zero, "4A8BCC0E4F90D1125394D516578DCE0F"},
      {"busy2", false, 1132, zero, "488ACC0D4F91D3155799DB1D5FA1E325"},
      {"send3", false, 1951, "C303C000C0C203000000000000000000", zero},
      {"recv3", false, 3137, "F50368D4150869340C00000000000000", zero},
      {"send3s", false, 993, "E301C000C0E201000000000000000000", zero},
      {"recv3s", false, 2081, "F50368D4050669140800000000000000", zero},
      {"recv3s", true, 2081, "F50368D4050669140800000000000000", zero},
  };
  const uint8_t line[] = {'h', 'i', 'A', 'B'};
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + (c.wait_for_ri ? " waiting for RI" : "");
    auto started = [&] {
      Machine m = load_source(serial_program(c.program));
      m.serial_pace = c.wait_for_ri ? SerialPace::kWaitForRi : SerialPace::kLine;
      feed_serial(m, line);
      return m;
    };
    Machine whole = started();
    RunLimits limits;
    limits.max_instructions = 200000;
    EXPECT_EQ(run(whole, limits), Stop::kHalt) << what;
    EXPECT_EQ(whole.cycles, c.cycles) << what;
    EXPECT_EQ(hex_of(whole.iram.data() + 0x30, 16), c.ram30) << what;
    EXPECT_EQ(hex_of(whole.iram.data() + 0x40, 16), c.ram40) << what;
    Machine stepped = started();
    for (int i = 0; i < 200000 && step(stepped) == Stop::kNone; ++i) {
    }
    expect_same(whole, stepped, what);
  }
}

}  // namespace
}  // namespace kasm51::sim
