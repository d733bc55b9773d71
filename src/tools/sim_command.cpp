// kasm51-sim: options, program, run, outputs, exit status.
#include "tools/sim_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>

#include "base/files.h"
#include "base/text_case.h"
#include "base/version.h"
#include "board/board_file.h"
#include "board/machine_link.h"
#include "board/vcd.h"
#include "hex/file_io.h"
#include "sim/dump.h"
#include "sim/trace.h"
#include "tools/grader.h"
#include "tools/serial_input.h"
#include "tools/sim_expect.h"
#include "tools/sim_program.h"

namespace kasm51 {

namespace {

// The machine cycles of a stretch of the run, after which the bytes sent
// meanwhile go out: about a tenth of a second of the chip at 12 MHz, a
// few milliseconds of the simulator's own time.
constexpr uint64_t kStretchCycles = uint64_t{1} << 20;

// The bytes sent that an expectation failed on shows at most.
constexpr std::size_t kSerialShown = 4096;

// The serial bytes held back until a trace on the same output ends: in
// memory up to kSpoolMemory bytes, the rest in an unnamed temporary file,
// so that a long run keeps its order without keeping its bytes in memory.
constexpr std::size_t kSpoolMemory = std::size_t{1} << 20;

class SerialSpool {
 public:
  SerialSpool() = default;
  SerialSpool(const SerialSpool&) = delete;
  SerialSpool& operator=(const SerialSpool&) = delete;
  ~SerialSpool() {
    if (file_) std::fclose(file_);
  }

  // Holds `bytes`; false, with the reason in `why`, when the temporary
  // file cannot take them.
  bool hold(const std::string& bytes, std::string& why) {
    if (!file_ && held_.size() + bytes.size() <= kSpoolMemory) {
      held_ += bytes;
      return true;
    }
    if (!file_) {
      errno = 0;
      file_ = std::tmpfile();
      if (!file_) return fault("a temporary file for the serial bytes", why);
    }
    if (!held_.empty() && std::fwrite(held_.data(), 1, held_.size(), file_) != held_.size())
      return fault("the serial bytes' temporary file", why);
    held_.clear();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
      return fault("the serial bytes' temporary file", why);
    return true;
  }

  // Every byte held, in order, onto `out`.
  bool hand_on(std::ostream& out, std::string& why) {
    if (file_) {
      if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        return fault("the serial bytes' temporary file", why);
      char buffer[1 << 16];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.write(buffer, static_cast<std::streamsize>(n));
      if (std::ferror(file_)) return fault("the serial bytes' temporary file", why);
    }
    out << held_;
    held_.clear();
    return true;
  }

 private:
  static bool fault(const char* what, std::string& why) {
    why = std::string(what) + ": " + (errno != 0 ? std::strerror(errno) : "write error");
    return false;
  }
  std::string held_;
  std::FILE* file_ = nullptr;
};

}  // namespace

const char kSimUsage[] =
    "Usage: kasm51-sim PROGRAM [options]\n"
    "       kasm51-sim --test EXERCISE SUBMISSION... [--junit FILE] [--results-json FILE]\n"
    "                  [--csv FILE] [--seed N]\n"
    "       kasm51-sim --help | --version\n"
    "Runs the 8051 program PROGRAM: a kasm51 object file, an Intel HEX file or\n"
    "an assembly source (.asm, .a51), which is assembled first (its errors are\n"
    "printed as kasm51 prints them, and nothing runs).\n"
    "  --steps N            stop after N instructions\n"
    "  --cycles N           stop after N machine cycles\n"
    "  --until ADDR|LABEL   stop when the program reaches ADDR or the source's LABEL\n"
    "  --break ADDR|LABEL   the same; may be given more than once\n"
    "  --serial-out FILE    the bytes the serial port sends (default: standard output)\n"
    "  --serial-in FILE|-   the bytes the serial port receives ('-': standard input),\n"
    "                       one after the other at the baud rate; one that comes\n"
    "                       while RI is set is lost, as on the chip\n"
    "  --serial-gap BITS    idle bit times between two received bytes (default 0)\n"
    "  --serial-wait        the sender waits until RI is clear: no byte is lost\n"
    "  --serial-9bit        --serial-in holds two bytes a character: the byte, then\n"
    "                       its ninth bit (0 or 1) for modes 2 and 3 (otherwise 1)\n"
    "  --pin P3.2=0         drive a pin from outside (0 pulls it low)\n"
    "  --port P1=0F0h       drive a whole port from outside\n"
    "  --clock HZ           the oscillator, for the times shown (default 12000000;\n"
    "                       11.0592MHz and 32768Hz are read too)\n"
    "  --chip 8051|8052     the 8052 has 256 bytes of internal RAM and timer 2;\n"
    "                       a source for it may name T2CON, RCAP2L, TR2 and the rest\n"
    "  --board FILE|default the parts on the pins: a board file (TOML), or the\n"
    "                       default board (LEDs, buttons, digits, LCD, keypad)\n"
    "  --at TIME:ACTION     stimulus: 5ms:press=5, 1s:release=5, 12000c:P3.2=0\n"
    "  --stimulus FILE      stimulus items, one a line ('#' starts a comment)\n"
    "  --vcd FILE           the pins over time, as a VCD file (GTKWave)\n"
    "  --dump               print the final state\n"
    "  --trace              print each instruction executed and what it changed\n"
    "  --expect 'ITEM ...'  check the final state; ITEM is NAME=VALUE, NAME<=VALUE,\n"
    "                       NAME>=VALUE or serial=\"TEXT\"; with a board also\n"
    "                       lcd.line1=\"TEXT\", lcd=\"TEXT\", seg=\"12.34\", leds=0F0h,\n"
    "                       motor>=50\n"
    "The machine also stops by itself: on the undefined opcode A5h, in idle or\n"
    "power-down mode, or on a jump to itself that no interrupt can leave. A run\n"
    "without --steps or --cycles stops after 100000000 machine cycles at the\n"
    "latest. Internal and external RAM are zero after reset.\n"
    "Exit status: 0 when the run ends and every expectation holds; 1 after an\n"
    "error or an expectation that fails; 2 when the run hits that bound.\n"
    "With --test, grades each SUBMISSION by the tests of the exercise file EXERCISE\n"
    "(TOML): a report for a person on standard output, and JUnit XML, a course\n"
    "platform's results file (JSON) or a CSV row per submission; --seed draws the\n"
    "random values again. Exit status: 0 when every test passes, 1 when any fails,\n"
    "2 when a file cannot be read or written.\n";

namespace {

constexpr char kProgram[] = "kasm51-sim: ";
constexpr char kUsageLine[] = "Usage: kasm51-sim PROGRAM [options] (kasm51-sim --help tells more)\n";
// The longest program text read: a source may be long, but not without end.
constexpr std::size_t kMaxProgramText = std::size_t{64} << 20;

int usage_error(std::ostream& err, const std::string& what) {
  err << kProgram << what << "\n" << kUsageLine;
  return 1;
}

}  // namespace

bool read_pin(const std::string& text, bool whole_port, PinDrive& pin) {
  const std::string t = ascii_lower(text);
  const std::size_t eq = t.find('=');
  if (eq == std::string::npos || t.size() < 2 || t[0] != 'p' || t[1] < '0' || t[1] > '3') return false;
  pin.port = t[1] - '0';
  uint64_t value = 0;
  if (whole_port) {
    if (eq != 2 || !read_sim_number(t.substr(eq + 1), value) || value > 0xFF) return false;
    pin.mask = 0xFF;
    pin.value = static_cast<uint8_t>(value);
    return true;
  }
  if (eq != 4 || t[2] != '.' || t[3] < '0' || t[3] > '7') return false;
  const std::string v = t.substr(eq + 1);
  if (v != "0" && v != "1") return false;
  pin.mask = static_cast<uint8_t>(1u << (t[3] - '0'));
  pin.value = v == "1" ? pin.mask : 0;
  return true;
}

bool resolve_stop(const std::string& text, const SimProgram& program, uint16_t& address, std::string& error) {
  uint64_t value = 0;
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    if (!read_sim_number(text, value) || value > 0xFFFF) {
      error = "bad address '" + text + "'";
      return false;
    }
    address = static_cast<uint16_t>(value);
    return true;
  }
  const std::string name = ascii_upper(text);
  if (!program.from_source) {
    error = "label '" + text + "': only a source has labels";
    return false;
  }
  // Labels are kept under their first 8 characters.
  auto it = program.labels.find(name.substr(0, 8));
  if (it == program.labels.end()) {
    error = "no label '" + text + "' in the program";
    return false;
  }
  address = it->second;
  return true;
}

bool parse_simulate_options(std::string_view lines, const SimProgram& program, SimOptions& o, std::string& error) {
  o = SimOptions{};
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (line.empty()) continue;
    const std::size_t blank = std::min(line.find(' '), line.size());
    const std::string name(line.substr(0, blank));
    const std::string value(line.substr(std::min(blank + 1, line.size())));
    auto bad = [&](const std::string& what) {
      error = name + ": '" + value + "' is no " + what;
      return false;
    };
    uint64_t n = 0;
    if (name == "steps" || name == "cycles") {
      if (!read_sim_number(value, n) || n == 0) return bad("whole number above 0");
      (name == "steps" ? o.steps : o.cycles) = n;
    } else if (name == "until" || name == "breakpoint") {
      uint16_t address = 0;
      if (!resolve_stop(value, program, address, error)) {
        error = name + ": " + error;
        return false;
      }
      o.breaks.push_back(std::to_string(address));
    } else if (name == "pin") {
      PinDrive pin;
      const bool whole_port = value.find('.') == std::string::npos;
      if (!read_pin(value, whole_port, pin)) return bad("port (P0=0F0h) and no pin (P3.2=0) with its drive");
      o.pins.push_back(pin);
    } else if (name == "chip") {
      if (value != "8051" && value != "8052") return bad("chip: 8051 or 8052");
      o.chip = value == "8052" ? sim::Chip::k8052 : sim::Chip::k8051;
    } else {
      error = "unknown option '" + name + "'";
      return false;
    }
  }
  return true;
}

std::string address_text(uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(address));
  return text;
}

bool start_session(const SimOptions& o, const SimProgram& program, sim::Session& session, sim::RunRequest& request,
                   std::string& error) {
  request = sim::RunRequest{};
  for (const std::string& b : o.breaks) {
    uint16_t address = 0;
    if (!resolve_stop(b, program, address, error)) return false;
    request.breakpoints.push_back(address);
  }
  session.load(program.segments, o.chip);
  for (const PinDrive& p : o.pins) session.drive_port(p.port, p.value, p.mask);
  request.steps = o.steps;
  request.cycles = o.steps == 0 && o.cycles == 0 ? kDefaultCycleBound : o.cycles;
  return true;
}

namespace {

// What the failure of a write to standard output says: the system's
// reason, where the write that failed left one in `error`.
std::string output_failure(int error) {
  return std::string("standard output: ") + (error != 0 ? std::strerror(error) : "write error");
}

// The file that the output `output` (--serial-out, --vcd) would overwrite
// ("the program", "the serial input", "the board file", "a stimulus
// file"; "the serial output" for --vcd), or null when it is none.
const char* input_overwritten(const SimOptions& o, const std::string& output) {
  if (output.empty()) return nullptr;
  auto is_output = [&](const std::string& in) { return in == output || same_file_on_disk(in, output); };
  if (is_output(o.program)) return "the program";
  if (!o.serial_in.empty() && o.serial_in != "-" && is_output(o.serial_in)) return "the serial input";
  if (!o.board.empty() && o.board != "default" && is_output(o.board)) return "the board file";
  for (const std::string& f : o.stimulus_files)
    if (is_output(f)) return "a stimulus file";
  if (&output == &o.vcd && !o.serial_out.empty() && is_output(o.serial_out)) return "the serial output";
  return nullptr;
}

}  // namespace

bool read_clock(const std::string& text, uint64_t& hz) {
  std::string t = ascii_lower(text);
  uint64_t scale = 1;
  if (t.ends_with("mhz")) {
    scale = 1000000;
    t.resize(t.size() - 3);
  } else if (t.ends_with("khz")) {
    scale = 1000;
    t.resize(t.size() - 3);
  } else if (t.ends_with("hz")) {
    t.resize(t.size() - 2);
  }
  if (t.empty()) return false;
  uint64_t whole = 0, frac = 0, frac_scale = 1;
  bool dot = false;
  for (char c : t) {
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (!dot) {
      if (whole > 100000000000ull) return false;
      whole = whole * 10 + static_cast<uint64_t>(c - '0');
    } else if (frac_scale < 1000000000ull) {
      frac = frac * 10 + static_cast<uint64_t>(c - '0');
      frac_scale *= 10;
    }
  }
  if (whole > 100000000000ull / scale) return false;
  hz = whole * scale + frac * scale / frac_scale;
  return hz > 0;
}

bool parse_sim_options(const std::vector<std::string>& args, SimOptions& o, std::string& error) {
  std::vector<std::string> files;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string value;
    bool has_value = false;
    const std::size_t eq = arg.find('=');
    if (arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    auto flag = [&](bool& target) {
      if (has_value) {
        error = "option '" + arg + "' takes no value";
        return false;
      }
      target = true;
      return true;
    };
    auto take = [&]() {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        error = "option '" + arg + "' needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto bad = [&](const std::string& what) {
      error = "bad value '" + value + "' for " + arg + (what.empty() ? "" : ": " + what);
      return false;
    };
    if (arg == "--help") {
      if (!flag(o.help)) return false;
    } else if (arg == "--version") {
      if (!flag(o.version)) return false;
    } else if (arg == "--dump") {
      if (!flag(o.dump)) return false;
    } else if (arg == "--trace") {
      if (!flag(o.trace)) return false;
    } else if (arg == "--steps" || arg == "--cycles") {
      if (!take()) return false;
      uint64_t n = 0;
      if (number_too_large(value)) return bad("too large a number");
      if (!read_sim_number(value, n) || n == 0) return bad("a number above 0");
      (arg == "--steps" ? o.steps : o.cycles) = n;
    } else if (arg == "--until" || arg == "--break") {
      if (!take()) return false;
      if (value.empty()) return bad("an address or a label");
      o.breaks.push_back(value);
    } else if (arg == "--serial-wait") {
      if (!flag(o.serial_wait)) return false;
    } else if (arg == "--serial-9bit") {
      if (!flag(o.serial_9bit)) return false;
    } else if (arg == "--serial-gap") {
      if (!take()) return false;
      uint64_t n = 0;
      if (!read_sim_number(value, n) || n > 65535) return bad("a number of bit times, 0 to 65535");
      o.serial_gap = static_cast<uint32_t>(n);
    } else if (arg == "--serial-out" || arg == "--serial-in") {
      if (!take()) return false;
      if (value.empty()) return bad("a file name");
      (arg == "--serial-out" ? o.serial_out : o.serial_in) = value;
    } else if (arg == "--pin" || arg == "--port") {
      if (!take()) return false;
      PinDrive pin;
      if (!read_pin(value, arg == "--port", pin)) return bad(arg == "--pin" ? "such as P3.2=0" : "such as P1=0F0h");
      o.pins.push_back(pin);
    } else if (arg == "--clock") {
      if (!take()) return false;
      if (!read_clock(value, o.clock_hz)) return bad("such as 12000000 or 11.0592MHz");
      o.clock_given = true;
    } else if (arg == "--chip") {
      if (!take()) return false;
      if (value == "8051") {
        o.chip = sim::Chip::k8051;
      } else if (value == "8052") {
        o.chip = sim::Chip::k8052;
      } else {
        return bad("8051 or 8052");
      }
    } else if (arg == "--expect") {
      if (!take()) return false;
      o.expects.push_back(value);
    } else if (arg == "--board" || arg == "--vcd") {
      if (!take()) return false;
      if (value.empty()) return bad(arg == "--board" ? "a board file or default" : "a file name");
      (arg == "--board" ? o.board : o.vcd) = value;
    } else if (arg == "--at") {
      if (!take()) return false;
      board::Stimulus item;
      std::string why;
      if (!board::parse_stimulus(value, item, why)) return bad(why);
      o.stimulus.push_back(std::move(item));
    } else if (arg == "--stimulus") {
      if (!take()) return false;
      if (value.empty()) return bad("a file name");
      std::string text, why;
      if (!hex::read_file_prefix(value, kMaxProgramText + 1, text, why)) {
        error = value + ": " + why;
        return false;
      }
      if (!board::parse_stimulus_file(text, value, o.stimulus, error)) return false;
      o.stimulus_files.push_back(value);
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (o.help || o.version) return true;
  if (files.empty()) {
    error = "missing PROGRAM";
    return false;
  }
  if (files.size() > 1) {
    error = "more than one PROGRAM: '" + files[1] + "'";
    return false;
  }
  o.program = files[0];
  return true;
}

int run_sim_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    std::istream& in) {
#if !defined(__EMSCRIPTEN__)
  // The grader (not in the web build) takes the command over.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--test" || arg.starts_with("--test=")) return run_grader_command(args, out, err);
  }
#endif
  SimOptions o;
  std::string error;
  if (!parse_sim_options(args, o, error)) return usage_error(err, error);
  if (o.help) {
    out << kSimUsage;
    return 0;
  }
  if (o.version) {
    out << "kasm51-sim " << kVersion << "\n";
    return 0;
  }
  // The board, read before anything runs: a file with a fault is refused.
  std::optional<board::Board> on_board;
  if (!o.board.empty() || !o.stimulus.empty() || !o.vcd.empty()) {
    const auto clock = static_cast<double>(o.clock_hz);
    if (o.board.empty()) {
      on_board.emplace(clock);  // no parts: the stimulus on the pins alone
    } else if (o.board == "default") {
      on_board = board::default_board(clock);
    } else {
      std::string board_text, why;
      if (!hex::read_file_prefix(o.board, kMaxProgramText + 1, board_text, why)) {
        err << kProgram << o.board << ": " << why << "\n";
        return 1;
      }
      board::BoardError fault;
      on_board = board::read_board(board_text, o.board, fault, clock, o.clock_given);
      if (!on_board) {
        err << kProgram << fault.message() << "\n";
        return 1;
      }
      // The board file's clock, unless --clock said otherwise.
      o.clock_hz = static_cast<uint64_t>(on_board->clock_hz());
    }
    if (!on_board->schedule(o.stimulus, error)) return usage_error(err, error);
  }
  const board::Board* the_board = on_board ? &*on_board : nullptr;
  std::vector<ExpectItem> items;
  for (const std::string& e : o.expects)
    if (!parse_expect(e, o.chip, items, error, the_board)) return usage_error(err, error);
  for (const std::string* output : {&o.serial_out, &o.vcd}) {
    if (const char* input = input_overwritten(o, *output)) {
      err << kProgram << *output << ": is " << input << " itself; not overwritten\n";
      return 1;
    }
  }

  std::string text, reason;
  if (!hex::read_file_prefix(o.program, kMaxProgramText + 1, text, reason)) {
    err << kProgram << o.program << ": " << reason << "\n";
    return 1;
  }
  if (text.size() > kMaxProgramText) {
    err << kProgram << o.program << ": too long for a program\n";
    return 1;
  }
  SimProgram program;
  if (!read_program(o.program, text, program, error, o.chip == sim::Chip::k8052)) {
    out << program.console;
    err << kProgram << error << "\n";
    return 1;
  }
  sim::Session session;
  sim::RunRequest request;
  if (!start_session(o, program, session, request, error)) return usage_error(err, error);
  SerialInput serial_in;
  serial_in.set_nine_bit(o.serial_9bit);
  if (o.serial_in == "-") {
    // The real standard input is looked at without waiting, so that a
    // person can type to the running program; another stream is read.
    if (&in == &std::cin)
      serial_in.use_descriptor(0);
    else
      serial_in.use_stream(in);
  } else if (!o.serial_in.empty() && !serial_in.open(o.serial_in, reason)) {
    err << kProgram << o.serial_in << ": " << reason << "\n";
    return 1;
  }
  session.set_serial_line(o.serial_wait ? sim::SerialPace::kWaitForRi : sim::SerialPace::kLine, o.serial_gap,
                          o.serial_in.empty() ? nullptr : &serial_in);
  std::optional<board::VcdTrace> vcd;
  if (!o.vcd.empty()) vcd.emplace(static_cast<double>(o.clock_hz));
  std::optional<board::BoardLink> link;
  if (on_board) {
    board::Ports held;
    for (int p = 0; p < 4; ++p) held[static_cast<std::size_t>(p)] = session.drive(p);
    link.emplace(*on_board, vcd ? &*vcd : nullptr, held);
    session.attach(&*link);
  }
  const bool bounded = o.steps == 0 && o.cycles == 0;
  session.record_changes(o.trace);

  // What the program sends goes out as it is sent, after every stretch of
  // the run, so that a program that sends without end shows it as it goes
  // (and the machine keeps none of it): to standard output, or into
  // --serial-out's file, which takes the place of the old one once the run
  // ends. With a trace, the bytes go into the file right behind the trace
  // line of the instruction that sent them (the trace flushed first, as
  // the file may be standard output too); on standard output they follow
  // the trace once the run ends, held in a spool meanwhile.
  hex::FileReplacement serial_file;
  if (!o.serial_out.empty() && !serial_file.open(o.serial_out, reason)) {
    err << kProgram << o.serial_out << ": " << reason << "\n";
    return 1;
  }
  const bool spooled = o.serial_out.empty() && o.trace;
  SerialSpool spool;
  // The first bytes sent, kept for an expectation of them: enough to tell
  // the longest from anything longer, and to show what was found.
  std::size_t keep = 0;
  for (const ExpectItem& item : items)
    if (item.what == ExpectItem::What::kSerial) keep = std::max({keep, item.serial.size() + 1, kSerialShown});
  std::string kept;
  char last_sent = '\n';
  // Where the bytes cannot go (a full disk, a reader gone with SIGPIPE
  // ignored), the run ends at once: it would run on for nothing.
  struct WriteFailed {
    std::string what;
  };
  auto flush_out = [&] {
    errno = 0;
    out.flush();
    if (!out) throw WriteFailed{output_failure(errno)};
  };
  auto hand_on = [&](sim::Session& s) {
    if (s.state().serial_out.empty()) return;
    const std::string sent = s.take_serial();
    if (kept.size() < keep) kept.append(sent, 0, keep - kept.size());
    last_sent = sent.back();
    std::string why;
    if (spooled) {
      if (!spool.hold(sent, why)) throw WriteFailed{why};
    } else if (o.serial_out.empty()) {
      out << sent;
      flush_out();
    } else {
      if (o.trace) flush_out();
      if (!serial_file.write(sent, why)) throw WriteFailed{o.serial_out + ": " + why};
    }
  };
  if (o.trace) {
    request.on_step = [&](const sim::Machine& mm) {
      auto line = program.lines.find(mm.last.address);
      out << sim::trace_line(mm, line == program.lines.end() || mm.last.length == 0 ? std::string_view()
                                                                                      : std::string_view(line->second))
          << "\n";
      if (!out) throw WriteFailed{output_failure(errno)};
      if (!spooled && !mm.serial_out.empty()) hand_on(session);
    };
  }
  request.pause_cycles = kStretchCycles;
  request.pause = hand_on;
  sim::Stop stop;
  try {
    stop = session.run(std::move(request));
    hand_on(session);  // the rest
    std::string why;
    if (spooled && !spool.hand_on(out, why)) throw WriteFailed{why};
  } catch (const WriteFailed& failed) {
    err << kProgram << failed.what << "\n";
    return 1;
  }
  const sim::Machine& m = session.state();
  if (!o.serial_out.empty() && !serial_file.commit(reason)) {
    err << kProgram << o.serial_out << ": " << reason << "\n";
    return 1;
  }
  if (vcd) {
    hex::FileReplacement vcd_file;
    if (!vcd_file.open(o.vcd, reason) || !vcd_file.write(vcd->text(), reason) || !vcd_file.commit(reason)) {
      err << kProgram << o.vcd << ": " << reason << "\n";
      return 1;
    }
  }
  errno = 0;
  if (o.dump) {
    // The dump begins on a line of its own after serial bytes that did not end one.
    if (o.serial_out.empty() && last_sent != '\n') out << '\n';
    out << sim::dump(m, o.clock_hz);
    if (on_board && !on_board->empty()) out << "board:\n" << board_dump(*on_board);
  }
  out.flush();
  if (!out) {
    err << kProgram << output_failure(errno) << "\n";
    return 1;
  }

  int status = 0;
  if (bounded && stop == sim::Stop::kCycles) {
    err << kProgram << "stopped by the bound of " << kDefaultCycleBound << " machine cycles at "
        << address_text(m.stop_pc)
        << " (give --cycles or --steps for a longer run)\n";
    status = 2;
  } else {
    err << kProgram << sim::stop_message(m) << " after " << m.instructions << " instructions, " << m.cycles
        << " cycles (" << sim::time_us(m.cycles, o.clock_hz) << "us)\n";
  }
  if (!serial_in.error().empty()) {
    err << kProgram << o.serial_in << ": " << serial_in.error() << "\n";
    if (status == 0) status = 1;
  }
  if (m.serial_lost != 0)
    err << kProgram << m.serial_lost << (m.serial_lost == 1 ? " byte" : " bytes")
        << " lost on the serial line: they came while RI was set\n";
  // The expectations compare the first bytes sent, kept above.
  sim::Machine final_state = m;
  final_state.serial_out = std::move(kept);
  for (const std::string& f : failed_expectations(final_state, items, the_board)) {
    err << kProgram << "expected " << f << "\n";
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace kasm51
