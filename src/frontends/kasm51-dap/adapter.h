// The debug adapter: Debug Adapter Protocol requests (JSON, nlohmann-json)
// onto one sim::Session and the program it loaded (tools/sim_program.h),
// its names and expressions (tools/sim_expression.h), the disassembler
// (isa/disassemble.h) and the machine's history (sim/undo_log.h). Owns
// the session, the breakpoints and the run under way; sends responses and
// events through `send`. A run goes on in slices (run_slice) that the
// caller interleaves with reading messages, so that pause and new
// breakpoints take effect during a run; no thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/machine_link.h"
#include "board/stimulus.h"
#include "sim/reads.h"
#include "sim/session.h"
#include "tools/call_stack.h"
#include "tools/sim_expression.h"
#include "tools/sim_program.h"

namespace kasm51::dap {

using nlohmann::json;

class Adapter {
 public:
  // `send` writes one message; false when the write failed.
  explicit Adapter(std::function<bool(const json&)> send) : send_(std::move(send)) {}

  // One message from the client.
  void handle(const json& message);
  // A body the reader could not take (bad header, too large, too deep):
  // an error event, the adapter goes on.
  void refuse(const std::string& why);
  // A run goes on: the caller calls run_slice() whenever no message waits.
  bool running() const { return running_; }
  void run_slice();
  // The client disconnected, or a write failed.
  bool done() const { return done_; }
  bool failed() const { return failed_; }

 private:
  struct LineBreakpoint {
    int32_t line = 0;
    uint16_t address = 0;
    std::string condition, hit_condition, log_message;
    uint64_t hits = 0;
    std::string kind = "breakpoint";  // the stop reason
  };
  // A data breakpoint: a byte or a bit whose write (a change of its
  // value), whose read, or either, stops the run after the instruction
  // that made it.
  static constexpr uint8_t kWrites = 1, kReads = 2;
  struct DataBreakpoint {
    sim::Space space = sim::Space::kIram;
    uint16_t address = 0;
    int bit = -1;  // -1: the whole byte
    uint8_t access = kWrites;  // kWrites, kReads or both
    std::string condition, hit_condition;
    uint64_t hits = 0;
  };
  enum class Mode : uint8_t { kContinue, kStepIn, kStepOver, kStepOut };

  void respond(const json& request, json body = json::object());
  void fail(const json& request, const std::string& why);
  void event(const std::string& name, json body = json::object());
  void output(const std::string& text, const std::string& category = "console");

  void launch(const json& request);
  // A fresh board on the session's pins, from power-on, its stimulus
  // scheduled (at launch, and again after a reset, which detaches it).
  void attach_board();
  void set_breakpoints(const json& request);
  // The first instruction at or after a source line (its line, its
  // address), or why there is none.
  std::optional<std::pair<int32_t, uint16_t>> instruction_at(int32_t line, std::string& why) const;
  // Goto: the target at a line, then PC set to it (the call stack kept).
  void goto_targets(const json& request);
  void go_to(const json& request);
  void set_function_breakpoints(const json& request);
  void set_instruction_breakpoints(const json& request);
  void stack_trace(const json& request);
  void scopes(const json& request);
  void variables(const json& request);
  void set_variable(const json& request);
  void evaluate(const json& request);
  void read_memory(const json& request);
  void write_memory(const json& request);
  void disassemble(const json& request);
  void step_back(const json& request, bool whole);
  void data_breakpoint_info(const json& request);
  void set_data_breakpoints(const json& request);
  // Whether the last instruction (its changes given) wrote or read a
  // watched place (and its condition holds): the run stops after it.
  bool data_breakpoint_hit(const std::vector<sim::Change>& changes);

  // Starts a run forwards in the mode given.
  void start(Mode mode);
  // Ends the run: the stop event with its reason, the serial bytes sent.
  void stopped(const std::string& reason, const std::string& description = {});
  // The stop reason when a breakpoint at PC stops the run (its condition,
  // its hit count; a logpoint logs and goes on), else empty.
  std::string breakpoint_stops();
  // Every line, function and instruction breakpoint.
  void each_breakpoint(const std::function<void(LineBreakpoint&)>& f);
  // A breakpoint's hits short of its hit condition (none: never short).
  bool short_of(const std::string& hit_condition, uint64_t hits) const;
  // The same going back: the stop reason at PC, else empty; `leaving`:
  // the run back starts here, the hits here taken off and no stop.
  std::string reverse_breakpoint_stops(bool leaving);
  void flush_serial();
  std::vector<uint16_t> addresses() const;
  std::string where(uint16_t address) const;
  // One stack frame: its name, the place it stands at.
  json frame(int id, const std::string& name, uint16_t at) const;
  // After each instruction executed forwards: the call stack follows.
  sim::Stop step();
  // A continue follows the call stack only where it can change: it stops
  // at each call and return (sites_: every address of code memory holding
  // ACALL, LCALL, RET or RETI, and the interrupt vectors), executes that
  // instruction by hand and goes on; an interrupt's entry is seen at its
  // vector. A frame a POP unwinds ends at the next call or return. While
  // calls come thick, a slice follows each instruction instead.
  void find_sites();
  std::vector<uint16_t> run_addresses() const;  // the breakpoints and, while a continue follows them, the sites
  void follow_interrupt();                      // the interrupt taken after the last instruction, if not yet followed
  void run_continue();
  // The call stack's changes older than the history forgotten.
  void trim_calls();
  json source_of() const;
  std::string value_text(const ExpressionValue& v) const;
  // The place a variable of container `ref` stands for, as an expression:
  // the bit area's by address, a bank's R0-R7 in internal RAM, else its name.
  std::string place_of(int ref, const std::string& name) const;
  ProgramNames names() const { return ProgramNames{&program_.labels, &program_.data}; }

  std::function<bool(const json&)> send_;
  int64_t seq_ = 1;
  bool done_ = false, failed_ = false;

  // The board on the pins ("board" in the launch), made again from its
  // file's text at each reset; declared before the session, which holds
  // the link, so that the session goes first.
  bool with_board_ = false;  // the launch asked for a board, or for stimulus on the pins alone
  std::string board_name_, board_text_;  // "default", the file or empty (no parts); the file's text
  std::vector<board::Stimulus> stimulus_;
  std::optional<board::Board> board_;
  std::optional<board::BoardLink> link_;

  sim::Session session_;
  CallStack calls_;  // the calls the program is inside, kept with the history
  SimProgram program_;
  std::string path_;
  std::vector<std::string> source_lines_;  // a source's lines, for the breakpoints' reasons
  uint64_t clock_hz_ = 12000000;
  bool launched_ = false, stop_on_entry_ = false, history_ = true;
  std::map<std::string, std::vector<LineBreakpoint>> lines_;  // by source path
  std::vector<LineBreakpoint> functions_, instructions_;
  std::vector<DataBreakpoint> data_;
  std::vector<sim::Read> reads_;  // the last instruction's, while a data breakpoint watches reads

  // The run under way.
  bool running_ = false, pause_ = false;
  Mode mode_ = Mode::kContinue;
  uint8_t out_sp_ = 0;      // step out: SP at its start
  int32_t line_start_ = 0;  // step in: the source line it started on
  bool first_step_ = true;  // the run's first instruction: a breakpoint there is passed
  std::optional<uint16_t> over_return_;  // step over: where the call returns to
  uint8_t over_sp_ = 0;
  std::vector<uint16_t> sites_;
  bool follow_sites_ = false;  // the run under way is a continue that stops at the sites
  bool pass_site_ = false;     // the run passes a breakpoint at PC: a call or return there is executed by hand
  uint64_t followed_ = ~uint64_t{0};  // the machine's instruction count when the call stack last followed it
  bool hooked_ = false;     // the continue follows each instruction (calls come thick)
  uint64_t calls_met_ = 0;  // the calls and returns the hooked run met
};

// Base64 as the protocol's memory requests carry bytes.
std::string base64_encode(const std::vector<uint8_t>& bytes);
bool base64_decode(const std::string& text, std::vector<uint8_t>& bytes);

}  // namespace kasm51::dap
