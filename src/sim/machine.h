// The 8051 (and 8052) as plain data and the functions that run it: the
// core with every opcode, machine cycles, the ports, timers 0 and 1 (and
// the 8052's timer 2), the external interrupts, the serial port and the
// interrupt system. Knows nothing of the assembler; a front end loads an
// image, sets the pins, runs with budgets and reads the whole state back
// after each call. Every call comes back within its budget.
//
// Timing: an instruction's reads and writes fall at the end of its first
// machine cycle; the timers and the serial port run through that cycle as
// the instruction found them and through the others as it left them (so
// a timer it starts counts from its second cycle, one it stops still
// counts its first). An interrupt flag is polled in the cycle after the
// one that set it, and the poll in an instruction's final cycle decides
// whether the interrupt follows it (not after RETI or a write to IE or
// IP); the hardware LCALL takes 2 cycles.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kasm51::sim {

enum class Chip : uint8_t { k8051, k8052 };

enum class Stop : uint8_t {
  kNone,             // no stop yet
  kSteps,            // the instruction budget of run() is spent
  kCycles,           // the cycle budget is spent
  kBreakpoint,       // PC is at a breakpoint or the --until address (not yet executed)
  kUndefinedOpcode,  // A5h: "undefined opcode A5h at 0123h"
  kIdle,             // PCON.IDL with no enabled interrupt that can end it: "idle at 0123h"
  kPowerDown,        // PCON.PD: "power down at 0123h"
  kHalt,             // a jump to itself, no interrupt can still fire: "halted at 0123h"
};

// How the far end of the receive line sends its characters.
enum class SerialPace : uint8_t {
  kWaitForRi,  // each once RI is clear: none is lost (a terminal that waits for the program)
  kLine,       // one after the other at the baud rate, serial_gap bit times apart, whatever RI says
};

// The far end of the receive line when its characters are asked for as
// the program takes them (a file or a terminal read as the run goes):
// next() gives a character (the byte, bit 8 its ninth bit), kNotYet when
// none has come yet (it is asked again later), or kEnd when none ever will.
class SerialSource {
 public:
  static constexpr int32_t kNotYet = -1, kEnd = -2;
  virtual ~SerialSource() = default;
  virtual int32_t next() = 0;
};

// The special function registers' addresses the machine gives a meaning.
namespace sfr {
inline constexpr uint8_t kP0 = 0x80, kSp = 0x81, kDpl = 0x82, kDph = 0x83, kPcon = 0x87,
                         kTcon = 0x88, kTmod = 0x89, kTl0 = 0x8A, kTl1 = 0x8B, kTh0 = 0x8C,
                         kTh1 = 0x8D, kP1 = 0x90, kScon = 0x98, kSbuf = 0x99, kP2 = 0xA0,
                         kIe = 0xA8, kP3 = 0xB0, kIp = 0xB8, kT2con = 0xC8, kRcap2l = 0xCA,
                         kRcap2h = 0xCB, kTl2 = 0xCC, kTh2 = 0xCD, kPsw = 0xD0, kAcc = 0xE0,
                         kB = 0xF0;
}  // namespace sfr

// Where a changed byte lies.
enum class Space : uint8_t { kIram, kSfr, kXram };

// One byte the last instruction changed (an interrupt's entry included).
struct Change {
  Space space;
  uint16_t address;  // iram 00h-FFh, sfr 80h-FFh, xram 0000h-FFFFh
  uint8_t before;
  uint8_t after;
};

// The instruction step() executed last.
struct LastInstruction {
  uint16_t address = 0;
  uint8_t length = 0;  // 0 before the first instruction
  std::array<uint8_t, 3> bytes{};
  uint8_t cycles = 0;          // its machine cycles, an interrupt's entry not counted
  bool interrupt = false;      // an interrupt was taken after it
  uint16_t vector = 0;         // and its vector
  std::vector<Change> changes; // filled when Machine::record_changes is set
};

// 64 KiB of code or external memory, of fixed size, every byte `kMade`
// when made (code: FFh, as an erased EPROM reads).
template <uint8_t kMade>
struct Memory64K : std::array<uint8_t, 0x10000> {
  Memory64K() { fill(kMade); }
};

struct Machine {
  Chip chip = Chip::k8051;
  uint16_t pc = 0;
  std::array<uint8_t, 256> iram{};  // 8051: only 00h-7Fh exist; 80h-FFh stay 00h
  std::array<uint8_t, 128> sfr{};   // the latches and registers, index address - 80h
  std::array<uint8_t, 4> pin_drive{0xFF, 0xFF, 0xFF, 0xFF};  // FFh: nothing pulls low
  Memory64K<0xFF> code;             // unprogrammed bytes read FFh
  Memory64K<0x00> xram;
  uint64_t cycles = 0;              // machine cycles since reset (12 oscillator periods)
  uint64_t instructions = 0;        // instructions executed since reset
  std::string serial_out;           // the bytes the serial port has sent (a front end may take them)
  uint64_t serial_sent = 0;         // how many it has sent since reset, taken ones too
  // The receive line. A character is a byte, bit 8 its ninth bit (modes
  // 2 and 3; a plain byte's is 1, as a stop bit would be). The line starts
  // sending once REN is set and holds while it is clear. In modes 1-3 a
  // character's RI comes in the middle of its stop bit; the next may start
  // once that stop bit and serial_gap bit times more are over: in pace
  // kLine at once, in kWaitForRi once RI is clear too (mode 0 always
  // waits: the receiver clocks the line). A character that completes
  // while RI is set is lost, as on the chip, and counted in serial_lost;
  // one of ninth bit 0 in modes 2 and 3 with SM2 set is passed over.
  std::vector<uint16_t> serial_in;  // characters for the receiver
  std::size_t serial_in_next = 0;   // the next of them to arrive
  // Asked for the next character when the line can send one and serial_in
  // is all taken; not owned; dropped at its end (and by reset()).
  SerialSource* serial_source = nullptr;
  SerialPace serial_pace = SerialPace::kWaitForRi;  // kept by reset(), as pin_drive is
  uint32_t serial_gap = 0;          // idle bit times between two characters (kept by reset())
  uint64_t serial_lost = 0;         // characters that came while RI was set
  uint64_t serial_received = 0;     // characters that have come in since reset (lost and passed-over ones too)
  Stop stop = Stop::kNone;
  uint16_t stop_pc = 0;
  uint8_t stop_opcode = 0;
  LastInstruction last;
  bool record_changes = false;      // fill last.changes (a trace asks; a plain run is faster)

  // The rest is the chip's inner state, read by the dump only indirectly.
  uint8_t sbuf_in = 0;              // the receive buffer (a read of SBUF)
  uint8_t in_service = 0;           // bit 0: a low-level routine runs, bit 1: a high-level one
  bool irq_blocked = false;         // the instruction was RETI or wrote IE or IP
  bool idle = false;
  bool pins_dirty = true;           // P3, P1 or TCON changed: look at edges and levels
  uint8_t last_p1 = 0xFF, last_p3 = 0xFF;  // the pins as the last look saw them
  int32_t tx_left = 0;              // a byte being sent: baud ticks until TI
  int32_t rx_left = 0;              // a byte being received: baud ticks until RI
  int32_t rx_rest = 0;              // after RI: ticks until the line may start the next
  uint16_t xram_write = 0;          // the address of the last MOVX write, its byte before
  uint8_t xram_before = 0;
  bool xram_written = false;
  // Bit k: an instruction wrote a byte of internal RAM 8k-8k+7 by a direct
  // or indirect address (a register's write lies in 00h-1Fh, which a
  // recorded step always looks at). A recorded step clears it and looks
  // for its changes only there; a plain run leaves it set.
  uint32_t iram_written = 0;
  bool ticking = true;              // a timer runs, a byte moves or the pins changed
  // The peripherals run behind the core: they have run up to machine
  // cycle `synced`, and are brought up to the core's cycle (advanced to
  // now) before any access that can see them, at the end of each call,
  // and whenever the core reaches `next_event`, the first cycle at which
  // they may change what the core sees unasked (the next overflow of
  // plain timers; the next cycle while anything else runs or an enabled
  // interrupt request waits; 0 when the instruction asks the loop to look;
  // never while nothing runs).
  uint64_t synced = 0;
  uint64_t next_event = 0;
  uint8_t attention = 0;            // the instruction jumped to itself, wrote PCON, IE or IP, or was RETI
  // While a run has something outside on the pins (RunLimits::outside):
  // `watched`; an instruction that writes a port latch or SBUF, or a
  // character received, sets `seen`, which ends the run's fast loop there
  // so that the outside sees it (and the outside's call clears it).
  bool watched = false;
  bool seen = false;
};

// Reset: every SFR as the chip's reset leaves it, internal and external
// RAM zero, PC 0, the counts and the serial line empty. Code memory stays
// as loaded (a new machine's reads FFh, as an erased EPROM does).
void reset(Machine&, Chip chip = Chip::k8051);
// All of code memory back to FFh.
void clear_code(Machine&);
// Bytes into code memory from `address` on (wrapping past FFFFh).
void load(Machine&, uint16_t address, std::span<const uint8_t> bytes);
// What the pins of port 0 to 3 read: the latch AND the outside drive.
uint8_t port_pins(const Machine&, int port);
void set_pin_drive(Machine&, int port, uint8_t drive);
// Bytes for the receiver, each with a ninth bit of 1: they arrive one by
// one at the line's pace (serial_pace, serial_gap).
void feed_serial(Machine&, std::span<const uint8_t> bytes);
// Characters for the receiver: the byte, bit 8 the ninth bit.
void feed_serial9(Machine&, std::span<const uint16_t> characters);

// One instruction (with the timers, the serial port and the interrupt its
// cycles bring). Fills `last`.
Stop step(Machine&);
// An idle spell that no interrupt can end with the pins as they are, while
// something outside may still change them: the peripherals run on (the
// timers count, the serial port shifts) until machine cycle `cycle`, or an
// interrupt that a change of the pins since their last sample raises.
void idle_until(Machine&, uint64_t cycle);

struct RunLimits {
  uint64_t max_instructions = 0;  // 0: no limit (counted within this call)
  uint64_t max_cycles = 0;        // 0: no limit (counted within this call)
  std::vector<uint16_t> breakpoints;  // stop before one, the call's first instruction apart
  // Every `pause_cycles` machine cycles or so (0: never) the run calls
  // `pause`, between two instructions, and goes on: a front end hands on
  // what the machine has sent meanwhile, and may take it out of
  // serial_out. Nothing else of the machine may change there.
  uint64_t pause_cycles = 0;
  std::function<void(Machine&)> pause;
  // Something outside on the pins (a board), for a run without `on_step`
  // or changes recorded: called after each instruction whose effects it
  // may see or that reaches cycle `outside_at` (the first at which its
  // drive may change by itself): one that wrote a port latch (P0-P3) or
  // SBUF, or in whose cycles a character was received; and after an idle
  // spell that an interrupt ended. The machine is brought up to its cycle
  // first; `began` is the cycle the instruction began at (its writes fall
  // at the end of that cycle's successor, began + 1). It may change the
  // pins' drive (set_pin_drive) and answers its next such cycle. Between
  // those calls the run goes at the machine's full speed; what the machine
  // and the outside see is what a call after every instruction gives.
  std::function<uint64_t(Machine&, uint64_t began)> outside;
  uint64_t outside_at = ~uint64_t{0};
};
// Runs until a limit, a breakpoint or a stop of the machine. Without any
// limit it still stops, at the latest, after 2^32 instructions.
Stop run(Machine&, const RunLimits&);
// The same, calling `on_step` after each instruction (a trace): each one
// runs through step(), so the run is slower.
Stop run(Machine&, const RunLimits&, const std::function<void(const Machine&)>& on_step);

// Why the machine stopped: "halted at 0123h", "undefined opcode A5h at
// 0123h", "idle at 0123h", "power down at 0123h", "breakpoint at 0123h",
// "instruction limit at 0123h", "cycle limit at 0123h", "ready at 0000h".
std::string stop_message(const Machine&);

// The byte a read of a direct address by MOV A,direct gives (ports: the pins).
uint8_t read_direct(const Machine&, uint8_t address);
// The current bank's register Rn.
uint8_t reg(const Machine&, int n);
// A bit of the bit space (ports: the pins).
bool read_bit(const Machine&, uint8_t bit);
// The machine cycles and bytes of each opcode, from the instruction table.
uint8_t opcode_cycles(uint8_t opcode);
uint8_t opcode_length(uint8_t opcode);

// Calls f(i) for each i < n at which `before` and `after` differ, in
// order: eight bytes are compared at a time, and only a word that differs
// is looked at byte by byte (most of memory stays as it was).
template <typename F>
inline void for_each_difference(const uint8_t* before, const uint8_t* after, std::size_t n, F&& f) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, before + i, 8);
    std::memcpy(&y, after + i, 8);
    if (x != y)
      for (std::size_t j = i; j < i + 8; ++j)
        if (before[j] != after[j]) f(j);
  }
  for (; i < n; ++i)
    if (before[i] != after[i]) f(i);
}

}  // namespace kasm51::sim
