#include "tools/sim_command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "sim_support.h"
#include "tools/sim_expect.h"
#include "tools/sim_program.h"

namespace kasm51 {
namespace {

TEST(SimOptions, ValuesAsWritten) {
  SimOptions o;
  std::string error;
  ASSERT_TRUE(parse_sim_options({"p.asm", "--steps", "10h", "--cycles=0101b", "--until", "loop", "--break",
                                 "100h", "--pin", "p3.2=0", "--port", "P1=0F0h", "--clock", "11.0592MHz",
                                 "--chip", "8052", "--dump", "--trace", "--expect", "A=1", "--serial-in", "-"},
                                o, error))
      << error;
  EXPECT_EQ(o.program, "p.asm");
  EXPECT_EQ(o.steps, 16u);
  EXPECT_EQ(o.cycles, 5u);
  EXPECT_EQ(o.breaks, (std::vector<std::string>{"loop", "100h"}));
  ASSERT_EQ(o.pins.size(), 2u);
  EXPECT_EQ(o.pins[0].port, 3);
  EXPECT_EQ(o.pins[0].mask, 0x04);
  EXPECT_EQ(o.pins[0].value, 0);
  EXPECT_EQ(o.pins[1].mask, 0xFF);
  EXPECT_EQ(o.pins[1].value, 0xF0);
  EXPECT_EQ(o.clock_hz, 11059200u);
  EXPECT_EQ(o.chip, sim::Chip::k8052);
  EXPECT_TRUE(o.dump && o.trace);
  EXPECT_EQ(o.serial_in, "-");
}

TEST(SimOptions, Faults) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "missing PROGRAM"},
      {{"a.asm", "b.asm"}, "more than one PROGRAM: 'b.asm'"},
      {{"a.asm", "--steps", "0"}, "bad value '0' for --steps: a number above 0"},
      {{"a.asm", "--steps", "12g"}, "bad value '12g' for --steps: a number above 0"},
      {{"a.asm", "--cycles", "99999999999999999999"}, "bad value '99999999999999999999' for --cycles: too large a number"},
      {{"a.asm", "--steps", "10000000000000000h"}, "bad value '10000000000000000h' for --steps: too large a number"},
      {{"a.asm", "--cycles"}, "option '--cycles' needs a value"},
      {{"a.asm", "--dump=1"}, "option '--dump' takes no value"},
      {{"a.asm", "--pin", "P3.8=0"}, "bad value 'P3.8=0' for --pin: such as P3.2=0"},
      {{"a.asm", "--pin", "P3.2=2"}, "bad value 'P3.2=2' for --pin: such as P3.2=0"},
      {{"a.asm", "--port", "P1=100h"}, "bad value 'P1=100h' for --port: such as P1=0F0h"},
      {{"a.asm", "--clock", "0"}, "bad value '0' for --clock: such as 12000000 or 11.0592MHz"},
      {{"a.asm", "-x"}, "unknown option '-x'"},
  };
  for (const auto& [args, message] : cases) {
    SimOptions o;
    std::string error;
    EXPECT_FALSE(parse_sim_options(args, o, error));
    EXPECT_EQ(error, message);
  }
}

TEST(SimOptions, Clocks) {
  const std::pair<const char*, uint64_t> good[] = {
      {"12000000", 12000000}, {"11.0592MHz", 11059200}, {"12mhz", 12000000}, {"32768Hz", 32768}, {"4kHz", 4000}};
  for (const auto& [text, hz] : good) {
    uint64_t v = 0;
    EXPECT_TRUE(read_clock(text, v)) << text;
    EXPECT_EQ(v, hz) << text;
  }
  for (const char* text : {"", "MHz", "1.2.3", "-5", "12 MHz", "99999999999999999999"}) {
    uint64_t v = 0;
    EXPECT_FALSE(read_clock(text, v)) << text;
  }
}

TEST(SimExpect, NumbersAsTheAssemblerWritesThem) {
  const std::pair<const char*, uint64_t> good[] = {
      {"37h", 0x37}, {"55", 55}, {"0101b", 5}, {"0FFh", 0xFF}, {"0ffh", 0xFF}, {"100000000", 100000000}};
  for (const auto& [text, value] : good) {
    uint64_t v = 0;
    EXPECT_TRUE(read_sim_number(text, v)) << text;
    EXPECT_EQ(v, value) << text;
  }
  for (const char* text : {"", "FFh", "12x", "102b", "-1", "1.5"}) {
    uint64_t v = 0;
    EXPECT_FALSE(read_sim_number(text, v)) << text;
  }
}

TEST(SimExpect, ItemsAndTheirFaults) {
  std::vector<ExpectItem> items;
  std::string error;
  ASSERT_TRUE(parse_expect("a=1 TR0=0 p1.0=1 ACC.7=0 iec=0 iram[7Fh]<=3 xram[0FFFFh]>=0 "
                           "code[0]=0FFh cycles>=100000 serial=\"a b\\n\\x41\"",
                           sim::Chip::k8051, items, error))
      << error;
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[1].what, ExpectItem::What::kBit);
  EXPECT_EQ(items[1].address, 0x8C);
  EXPECT_EQ(items[2].address, 0x90);
  EXPECT_EQ(items[3].address, 0xE7);
  EXPECT_EQ(items[4].address, 0xA8);
  EXPECT_EQ(items[9].serial, "a b\nA");
  const std::pair<const char*, const char*> bad[] = {
      {"A", "bad --expect item 'A': NAME=VALUE, NAME<=VALUE or NAME>=VALUE"},
      {"A=100h", "bad --expect item 'A=100h': the value is out of range"},
      {"CY=2", "bad --expect item 'CY=2': the value is out of range"},
      {"T2CON=0", "bad --expect item 'T2CON=0': unknown name 'T2CON'"},
      {"", "bad --expect text: it holds no item"},
      {" \t ", "bad --expect text: it holds no item"},
      {"iram[300h]=1", "bad --expect item 'iram[300h]=1': the address is above 0FFh"},
      {"xram[10000h]=0", "bad --expect item 'xram[10000h]=0': the address is above 0FFFFh"},
      {"code[99999999999999999999]=0", "bad --expect item 'code[99999999999999999999]=0': the address is above 0FFFFh"},
      {"iram[x]=0", "bad --expect item 'iram[x]=0': the address must be a number such as 30h"},
      {"cycles=99999999999999999999", "bad --expect item 'cycles=99999999999999999999': the value is out of range"},
      {"P1.8=0", "bad --expect item 'P1.8=0': unknown name 'P1.8'"},
      {"serial<=\"a\"", "bad --expect item 'serial<=\"a\"': serial takes = only"},
      {"serial=abc", "bad --expect item 'serial=abc': the text must be in double quotes"},
      {"serial=\"abc", "bad --expect text: a double quote is not closed"},
      {"A=x", "bad --expect item 'A=x': the value must be a number such as 37h, 55 or 0101b"},
  };
  for (const auto& [text, message] : bad) {
    std::vector<ExpectItem> none;
    EXPECT_FALSE(parse_expect(text, sim::Chip::k8051, none, error)) << text;
    EXPECT_EQ(error, message);
  }
  std::vector<ExpectItem> t2;
  EXPECT_TRUE(parse_expect("T2CON=0 TF2=0", sim::Chip::k8052, t2, error)) << error;
}

TEST(SimExpect, FailuresNameTheValueFound) {
  sim::Machine m = sim::load_source(" mov a,#12h\n mov r1,#0\n setb 0\n mov sbuf,#41h\n sjmp $");
  sim::run(m, sim::RunLimits{});
  std::vector<ExpectItem> items;
  std::string error;
  ASSERT_TRUE(parse_expect("A=13h A=12h R1<=0 iram[20h]>=2 PC=0 CY=1 serial=\"B\"", m.chip, items, error));
  EXPECT_EQ(failed_expectations(m, items),
            (std::vector<std::string>{"A=13h (found 12h)", "iram[20h]>=2 (found 01h)", "PC=0 (found 0009h)",
                                      "CY=1 (found 0)", "serial=\"B\" (found \"A\")"}));
}

TEST(SimProgram, ProgramsThatAreNone) {
  std::string nops;
  for (int i = 0; i < 70000; ++i) nops += "\tnop\n";
  const std::pair<std::pair<const char*, std::string>, const char*> cases[] = {
      {{"t.asm", ""}, "t.asm: the program holds no bytes"},
      {{"t.asm", "; nothing\n\tend\n"}, "t.asm: the program holds no bytes"},
      {{"t.obj", "00000000"}, "t.obj: the program holds no bytes"},
      {{"t.hex", ":00000001FF\n"}, "t.hex: the program holds no bytes"},
      // The location counter ran past FFFFh: kasm51 found no error, but the
      // object file holds more than the code memory.
      {{"t.asm", nops}, "t.asm: the program is larger than the 64 KB code memory"},
      {{"t.asm", "\tmov a,#\n"}, "t.asm: errors in the source"},
  };
  for (const auto& [program, message] : cases) {
    SimProgram p;
    std::string error;
    EXPECT_FALSE(read_program(program.first, program.second, p, error)) << program.first;
    EXPECT_EQ(error, message);
  }
}

// The bytes of a source assembled as kasm51-sim --chip CHIP assembles it,
// or "errors" when the run fails.
std::string assembled(const std::string& source, bool for_8052) {
  SimProgram p;
  if (!assemble_source("t.asm", source, p, for_8052)) return "errors";
  std::string bytes;
  for (const hex::HexSegment& s : p.segments)
    for (uint8_t b : s.bytes) {
      bytes += "0123456789ABCDEF"[b >> 4];
      bytes += "0123456789ABCDEF"[b & 15];
    }
  return bytes;
}

TEST(SimProgram, TheEightyFiftyTwosNamesInASourceForIt) {
  const char* timer2 =
      "\tmov t2con,#4\n\tmov rcap2l,#0\n\tmov rcap2h,#1\n\tmov a,tl2\n\tmov a,th2\n"
      "\tsetb tr2\n\tclr tf2\n\tclr exf2\n\tsetb rclk\n\tsetb tclk\n\tsetb exen2\n"
      "\tclr c_t2\n\tclr cp_rl2\n\tsetb et2\n\tsetb pt2\n\tsetb t2con.2\n\tend\n";
  EXPECT_EQ(assembled(timer2, true),
            "75C80475CA0075CB01E5CCE5CDD2CAC2CFC2CED2CDD2CCD2CBC2C9C2C8D2ADD2BDD2CA");
  EXPECT_EQ(assembled(timer2, false), "errors");  // kasm51's names are the 8051's
  // A source's own name of the same spelling keeps its meaning, even
  // where it is used before it is defined.
  const char* own = "\tljmp th2\ntl2 data 30h\n\tmov a,tl2\nth2:\tnop\n\tend\n";
  EXPECT_EQ(assembled(own, false), "020005E53000");
  EXPECT_EQ(assembled(own, true), "020005E53000");
  // Its own bit of that name is a user name, which a bit operand is not.
  EXPECT_EQ(assembled("tr2:\tsetb tr2\n\tend\n", true), "errors");
}

// A program that sends without end, as a file, and a run of it.
struct Sender {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kasm51_sim_command_" + std::to_string(::getpid()));
  std::string program = (dir / "send.asm").string();
  std::ostringstream out, err;
  std::istringstream in;

  Sender() {
    std::filesystem::create_directories(dir);
    std::ofstream(program) << "\tmov scon,#42h\n\tmov th1,#0FFh\n\tmov tmod,#20h\n\tsetb tr1\n"
                              "again:\tjnb ti,again\n\tclr ti\n\tinc a\n\tmov sbuf,a\n\tsjmp again\n\tend\n";
  }
  ~Sender() { std::filesystem::remove_all(dir); }
  int run(std::vector<std::string> args, std::ostream& to) {
    args.insert(args.begin(), program);
    return run_sim_command(args, to, err, in);
  }
};

// The bytes 01h, 02h, ... as the sender sends them.
bool counts_up(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (static_cast<uint8_t>(bytes[i]) != static_cast<uint8_t>(i + 1)) return false;
  return true;
}

// An output that takes a few thousand bytes, then fails every write (a
// reader gone, with SIGPIPE ignored).
class FullAfter : public std::stringbuf {
 public:
  explicit FullAfter(std::size_t room) : room_(room) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return str().size() >= room_ ? 0 : std::stringbuf::xsputn(s, n);
  }

 private:
  std::size_t room_;
};

TEST(SimCommand, WhatTheProgramSendsGoesOutAsItRuns) {
  // Ten million million cycles would take days: the first bytes are out
  // long before, and once the output fails, the run ends.
  Sender s;
  FullAfter buf(2000);
  std::ostream to(&buf);
  EXPECT_EQ(s.run({"--cycles", "10000000000000"}, to), 1);
  EXPECT_GE(buf.str().size(), 2000u);
  EXPECT_TRUE(counts_up(buf.str()));
  EXPECT_NE(s.err.str().find("kasm51-sim: standard output: "), std::string::npos) << s.err.str();
  s.err.str("");

  // Into a file, put in place once the run ends; the dump counts every byte.
  const std::string file = (s.dir / "sent").string();
  std::ofstream(file) << "old";
  EXPECT_EQ(s.run({"--cycles", "3000000", "--serial-out", file, "--dump", "--expect", "serial=\"\\x01\""}, s.out), 1);
  std::ifstream in(file, std::ios::binary);
  const std::string sent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(sent.size(), 9000u);
  EXPECT_TRUE(counts_up(sent));
  EXPECT_NE(s.out.str().find("serial: " + std::to_string(sent.size()) + " bytes sent\n"), std::string::npos) << s.out.str();
  // What it was compared with: the first 4,096 bytes, and how many more.
  EXPECT_NE(s.err.str().find("expected serial=\"\\x01\" (found \"\\x01\\x02\\x03"), std::string::npos) << s.err.str();
  EXPECT_NE(s.err.str().find("\\xFE\\xFF\\x00\" and " + std::to_string(sent.size() - 4096) + " bytes more)\n"),
            std::string::npos)
      << s.err.str();
}

}  // namespace
}  // namespace kasm51
