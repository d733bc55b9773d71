// The adapter's requests, its run in slices and its stops.
#include "adapter.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/text_case.h"
#include "isa/disassemble.h"
#include "isa/sfr_names.h"
#include "tools/board_view.h"
#include "tools/sim_command.h"
#include "tools/sim_expect.h"

namespace kasm51::dap {

namespace {

constexpr uint64_t kSliceInstructions = 200000;  // forwards between two looks at the input
constexpr uint64_t kSliceSteps = 20000;          // one at a time (step in, step out)
// A continue follows the call stack at each instruction while calls and
// returns come more often than one in so many instructions.
constexpr uint64_t kSparse = 128;
constexpr int kRegisters = 1, kBank = 2, kSfrs = 3, kProgram = 4, kFlags = 5, kBitArea = 6, kBanks = 7;
constexpr int kBoard = 8;  // the board's read-outs, when one is on the pins
// The references of the SFRs' units, of one SFR's bits or fields (by its
// address), and of each register bank.
constexpr int kUnitBase = 100, kSfrBitsBase = 200, kBankBase = 300;

// The SFRs by the unit they belong to, in the order a datasheet lists them.
struct SfrUnit {
  const char* name;
  bool chip_8052;
  std::array<uint8_t, 6> sfrs;  // addresses; 0 ends the list
};
constexpr std::array<SfrUnit, 7> kSfrUnits{{
    {"Ports", false, {0x80, 0x90, 0xA0, 0xB0}},
    {"Timers 0 and 1", false, {0x89, 0x88, 0x8A, 0x8C, 0x8B, 0x8D}},
    {"Serial port", false, {0x98, 0x99}},
    {"Interrupts", false, {0xA8, 0xB8}},
    {"Power", false, {0x87}},
    {"Timer 2", true, {0xC8, 0xCA, 0xCB, 0xCC, 0xCD}},
    {"Core", false, {0xE0, 0xF0, 0xD0, 0x81, 0x82, 0x83}},
}};

// A field of an SFR that is not bit-addressable (its bits are named by
// isa::kBitNames otherwise).
struct SfrField {
  uint8_t sfr;
  const char* name;
  uint8_t shift, width;
};
constexpr std::array<SfrField, 11> kSfrFields{{
    {0x89, "T1 GATE", 7, 1},
    {0x89, "T1 C/T", 6, 1},
    {0x89, "T1 mode", 4, 2},
    {0x89, "T0 GATE", 3, 1},
    {0x89, "T0 C/T", 2, 1},
    {0x89, "T0 mode", 0, 2},
    {0x87, "SMOD", 7, 1},
    {0x87, "GF1", 3, 1},
    {0x87, "GF0", 2, 1},
    {0x87, "PD", 1, 1},
    {0x87, "IDL", 0, 1},
}};

// An SFR whose bits or fields are shown under it.
bool has_bits(uint8_t sfr) {
  return (sfr & 7) == 0 || std::any_of(kSfrFields.begin(), kSfrFields.end(), [&](const SfrField& f) { return f.sfr == sfr; });
}

std::string hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

bool is_return(const sim::Machine& m) {
  return m.last.length == 1 && (m.last.bytes[0] == 0x22 || m.last.bytes[0] == 0x32);
}

// ACALL, LCALL, RET, RETI: where the call stack changes.
bool is_call_or_return(uint8_t opcode) {
  return (opcode & 0x1F) == 0x11 || opcode == 0x12 || opcode == 0x22 || opcode == 0x32;
}

// A statement that is no instruction: a line of data or a directive.
bool is_data(const std::string& statement) {
  std::string_view s = statement;
  const std::size_t colon = s.find(':');
  if (colon != std::string_view::npos && s.substr(0, colon).find_first_of(" \t;'\"") == std::string_view::npos)
    s.remove_prefix(colon + 1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  const std::string word = ascii_lower(s.substr(0, s.find_first_of(" \t")));
  return word == "db" || word == "dw" || word == "ds";
}

// The memory spaces of readMemory and writeMemory: name, first address, size.
struct MemorySpace {
  const char* name;
  uint16_t base;
  uint32_t size;
};

std::optional<MemorySpace> memory_space(const std::string& reference, sim::Chip chip) {
  const std::string r = ascii_lower(reference);
  if (r == "code") return MemorySpace{"code", 0, 0x10000};
  if (r == "xram") return MemorySpace{"xram", 0, 0x10000};
  if (r == "iram") return MemorySpace{"iram", 0, chip == sim::Chip::k8052 ? 0x100u : 0x80u};
  if (r == "sfr") return MemorySpace{"sfr", 0x80, 0x80};
  return std::nullopt;
}

}  // namespace

std::string base64_encode(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = static_cast<uint32_t>(bytes[i]) << 16 |
                       (i + 1 < bytes.size() ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

bool base64_decode(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  uint32_t bits = 0;
  int count = 0;
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  if (text.size() - end > 2) return false;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (v < 0) return false;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return true;
}

void Adapter::respond(const json& request, json body) {
  json r{{"seq", seq_++}, {"type", "response"}, {"request_seq", request.value("seq", 0)}, {"success", true},
         {"command", request.value("command", "")}, {"body", std::move(body)}};
  if (!send_(r)) done_ = failed_ = true;
}

void Adapter::fail(const json& request, const std::string& why) {
  json r{{"seq", seq_++},
         {"type", "response"},
         {"request_seq", request.is_object() && request.contains("seq") && request["seq"].is_number_integer()
                             ? request["seq"].get<int64_t>()
                             : 0},
         {"success", false},
         {"command", request.is_object() && request.contains("command") && request["command"].is_string()
                         ? request["command"].get<std::string>()
                         : ""},
         {"message", why},
         {"body", {{"error", {{"id", 1}, {"format", why}, {"showUser", true}}}}}};
  if (!send_(r)) done_ = failed_ = true;
}

void Adapter::event(const std::string& name, json body) {
  json e{{"seq", seq_++}, {"type", "event"}, {"event", name}, {"body", std::move(body)}};
  if (!send_(e)) done_ = failed_ = true;
}

void Adapter::output(const std::string& text, const std::string& category) {
  event("output", {{"category", category}, {"output", text}});
}

void Adapter::refuse(const std::string& why) { fail(json(), why); }

void Adapter::handle(const json& message) {
  if (!message.is_object() || message.value("type", "") != "request" || !message.contains("command") ||
      !message["command"].is_string()) {
    fail(message, "not a request: an object with \"type\": \"request\" and a \"command\" is expected");
    return;
  }
  const std::string command = message["command"];
  try {
    const json args = message.contains("arguments") && message["arguments"].is_object() ? message["arguments"]
                                                                                       : json::object();
    if (command == "initialize") {
      respond(message, {{"supportsConfigurationDoneRequest", true},
                        {"supportsFunctionBreakpoints", true},
                        {"supportsConditionalBreakpoints", true},
                        {"supportsHitConditionalBreakpoints", true},
                        {"supportsLogPoints", true},
                        {"supportsInstructionBreakpoints", true},
                        {"supportsEvaluateForHovers", true},
                        {"supportsSetVariable", true},
                        {"supportsStepBack", true},
                        {"supportsRestartRequest", true},
                        {"supportsTerminateRequest", true},
                        {"supportsReadMemoryRequest", true},
                        {"supportsWriteMemoryRequest", true},
                        {"supportsDisassembleRequest", true},
                        {"supportsSteppingGranularity", true},
                        {"supportsDataBreakpoints", true},
                        {"supportsGotoTargetsRequest", true}});
      return;
    }
    if (command == "launch") return launch(message);
    if (command == "disconnect") {
      running_ = false;
      respond(message);
      done_ = true;
      return;
    }
    static constexpr std::string_view kAfterLaunch[] = {
        "setBreakpoints", "setFunctionBreakpoints", "setInstructionBreakpoints", "setExceptionBreakpoints",
        "configurationDone", "restart", "threads", "terminate", "pause", "stackTrace", "scopes", "variables",
        "setVariable", "evaluate", "readMemory", "writeMemory", "disassemble", "continue", "next", "stepIn",
        "stepOut", "stepBack", "reverseContinue", "dataBreakpointInfo", "setDataBreakpoints", "gotoTargets", "goto"};
    if (std::find(std::begin(kAfterLaunch), std::end(kAfterLaunch), command) == std::end(kAfterLaunch))
      return fail(message, "unknown request '" + command + "'");
    if (!launched_) return fail(message, "no program: launch one first");
    if (command == "setBreakpoints") return set_breakpoints(message);
    if (command == "setFunctionBreakpoints") return set_function_breakpoints(message);
    if (command == "setInstructionBreakpoints") return set_instruction_breakpoints(message);
    if (command == "setExceptionBreakpoints") return respond(message, {{"breakpoints", json::array()}});
    if (command == "configurationDone" || command == "restart") {
      if (command == "restart") {
        running_ = false;
        session_.reset();
        attach_board();
        calls_.clear();
      }
      respond(message);
      if (stop_on_entry_) return stopped("entry");
      // A breakpoint on the first instruction stops before it runs.
      const std::vector<uint16_t> breaks = addresses();
      if (std::find(breaks.begin(), breaks.end(), session_.state().pc) != breaks.end())
        if (const std::string why = breakpoint_stops(); !why.empty()) return stopped(why);
      start(Mode::kContinue);
      return;
    }
    if (command == "threads") return respond(message, {{"threads", {{{"id", 1}, {"name", "8051"}}}}});
    if (command == "terminate") {
      running_ = false;
      respond(message);
      event("terminated");
      return;
    }
    if (command == "pause") {
      respond(message);
      if (running_) pause_ = true;
      return;
    }
    if (command == "dataBreakpointInfo") return data_breakpoint_info(message);
    if (command == "setDataBreakpoints") return set_data_breakpoints(message);
    if (command == "stackTrace") return stack_trace(message);
    if (command == "scopes") return scopes(message);
    if (command == "variables") return variables(message);
    if (command == "setVariable") return set_variable(message);
    if (command == "evaluate") return evaluate(message);
    if (command == "readMemory") return read_memory(message);
    if (command == "writeMemory") return write_memory(message);
    if (command == "disassemble") return disassemble(message);
    if (command == "gotoTargets") return goto_targets(message);
    if (running_ && (command == "continue" || command == "next" || command == "stepIn" || command == "stepOut" ||
                     command == "stepBack" || command == "reverseContinue" || command == "goto"))
      return fail(message, "the program is running: pause it first");
    if (command == "goto") return go_to(message);
    if (command == "continue") {
      respond(message, {{"allThreadsContinued", true}});
      return start(Mode::kContinue);
    }
    if (command == "next") {
      respond(message);
      return start(Mode::kStepOver);
    }
    if (command == "stepIn") {
      respond(message);
      const bool instruction = args.value("granularity", "") == "instruction";
      auto it = program_.line_numbers.find(session_.state().pc);
      line_start_ = instruction || it == program_.line_numbers.end() ? 0 : it->second;
      return start(Mode::kStepIn);
    }
    if (command == "stepOut") {
      respond(message);
      out_sp_ = session_.state().sfr[sim::sfr::kSp - 0x80];
      return start(Mode::kStepOut);
    }
    if (command == "stepBack") return step_back(message, false);
    if (command == "reverseContinue") return step_back(message, true);
    fail(message, "unknown request '" + command + "'");
  } catch (const json::exception& e) {
    fail(message, std::string("bad arguments of '") + command + "': " + e.what());
  }
}

void Adapter::launch(const json& request) {
  const json args = request.value("arguments", json::object());
  if (!args.contains("program") || !args["program"].is_string())
    return fail(request, "launch needs \"program\": the path of a source, an object file or Intel HEX");
  path_ = args["program"];
  std::vector<std::string> options{path_};
  if (args.contains("chip")) options.insert(options.end(), {"--chip", args["chip"].is_string() ? args["chip"].get<std::string>() : args["chip"].dump()});
  if (args.contains("clock")) options.insert(options.end(), {"--clock", args["clock"].is_string() ? args["clock"].get<std::string>() : args["clock"].dump()});
  if (args.contains("pins"))
    for (const json& pin : args["pins"]) options.insert(options.end(), {"--pin", pin.get<std::string>()});
  if (args.contains("board")) options.insert(options.end(), {"--board", args["board"].get<std::string>()});
  if (args.contains("at"))
    for (const json& item : args["at"]) options.insert(options.end(), {"--at", item.get<std::string>()});
  SimOptions o;
  std::string error;
  if (!parse_sim_options(options, o, error)) return fail(request, error);
  // The board, read before anything changes: a fault fails the launch.
  std::string board_text;
  std::optional<board::Board> trial;
  if (!o.board.empty()) {
    trial = open_board(o.board, static_cast<double>(o.clock_hz), o.clock_given, board_text, error);
    if (!trial) return fail(request, error);
    o.clock_hz = static_cast<uint64_t>(trial->clock_hz());  // the file's, unless "clock" says otherwise
  } else if (!o.stimulus.empty()) {
    trial.emplace(static_cast<double>(o.clock_hz));  // no parts: the stimulus on the pins alone
  }
  if (trial && !trial->schedule(o.stimulus, error)) return fail(request, error);
  struct stat st;
  std::ifstream in;
  if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) in.open(path_, std::ios::binary);
  if (!in.is_open() || !in) return fail(request, "cannot read " + path_);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SimProgram program;
  if (!read_program(path_, text, program, error)) {
    if (!program.console.empty()) output(program.console, "stderr");
    return fail(request, error + (program.console.empty() ? "" : "\n" + program.console));
  }
  program_ = std::move(program);
  source_lines_.clear();
  if (program_.from_source) {
    std::size_t from = 0;
    while (from <= text.size()) {
      const std::size_t end = std::min(text.find('\n', from), text.size());
      source_lines_.push_back(text.substr(from, end - from));
      from = end + 1;
    }
  }
  clock_hz_ = o.clock_hz;
  stop_on_entry_ = args.value("stopOnEntry", false);
  // The board's parts keep no history: with a board, no steps back.
  history_ = args.value("history", true) && !trial;
  session_.keep_history(history_);
  session_.load(program_.segments, o.chip);
  calls_.clear();
  for (const PinDrive& pin : o.pins) session_.drive_port(pin.port, pin.value, pin.mask);
  with_board_ = trial.has_value();
  board_name_ = o.board;
  board_text_ = std::move(board_text);
  stimulus_ = o.stimulus;
  attach_board();
  if (args.contains("serialIn")) {
    const std::string bytes = args["serialIn"];
    session_.feed_serial(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  launched_ = true;
  respond(request);
  event("initialized");
}

void Adapter::attach_board() {
  session_.attach(nullptr);
  link_.reset();
  board_.reset();
  if (!with_board_) return;
  const auto clock = static_cast<double>(clock_hz_);
  // The launch read and checked it all: this cannot fail.
  board_ = board_name_.empty() ? std::optional<board::Board>(std::in_place, clock)
                               : make_board(board_name_, board_text_, clock);
  std::string unused;
  if (!board_ || !board_->schedule(stimulus_, unused)) {
    board_.reset();
    return;
  }
  board::Ports held;
  for (int p = 0; p < 4; ++p) held[static_cast<std::size_t>(p)] = session_.drive(p);
  link_.emplace(*board_, nullptr, held);
  session_.attach(&*link_);
}

std::vector<uint16_t> Adapter::addresses() const {
  std::vector<uint16_t> out;
  for (const auto& [path, list] : lines_)
    for (const LineBreakpoint& b : list) out.push_back(b.address);
  for (const LineBreakpoint& b : functions_) out.push_back(b.address);
  for (const LineBreakpoint& b : instructions_) out.push_back(b.address);
  return out;
}

namespace {

// What every kind of breakpoint may carry: a condition, a hit count, a log message.
template <typename B>
B with_conditions(const json& b, std::string kind) {
  B out;
  out.condition = b.value("condition", "");
  out.hit_condition = b.value("hitCondition", "");
  out.log_message = b.value("logMessage", "");
  out.kind = std::move(kind);
  return out;
}

}  // namespace

std::optional<std::pair<int32_t, uint16_t>> Adapter::instruction_at(int32_t line, std::string& why) const {
  const auto it = program_.line_addresses.lower_bound(line);
  const bool data = line >= 1 && static_cast<std::size_t>(line) <= source_lines_.size() &&
                    is_data(source_lines_[static_cast<std::size_t>(line - 1)]);
  if (!program_.from_source)
    why = "the program has no source lines";
  else if (data)
    why = "line " + std::to_string(line) + " holds data (DB, DW, DS), not an instruction";
  else if (it == program_.line_addresses.end())
    why = "no instruction at or after line " + std::to_string(line);
  else
    return *it;
  return std::nullopt;
}

void Adapter::goto_targets(const json& request) {
  std::string why;
  const auto it = instruction_at(request.at("arguments").at("line").get<int32_t>(), why);
  if (!it) return fail(request, why);
  // The target's id is its address, plus one: an id of 0 reads as none.
  respond(request, {{"targets",
                     {{{"id", it->second + 1},
                       {"label", "line " + std::to_string(it->first) + " (" + where(it->second) + ")"},
                       {"line", it->first},
                       {"instructionPointerReference", hex4(it->second)}}}}});
}

void Adapter::go_to(const json& request) {
  const int64_t id = request.at("arguments").at("targetId").get<int64_t>();
  if (id < 1 || id > 0x10000) return fail(request, "no goto target " + std::to_string(id));
  session_.set_pc(static_cast<uint16_t>(id - 1));
  respond(request);
  stopped("goto");
}

void Adapter::set_breakpoints(const json& request) {
  const json& args = request.at("arguments");
  const std::string path = args.at("source").value("path", "");
  std::vector<LineBreakpoint> set;
  json reported = json::array();
  const json list = args.value("breakpoints", json::array());
  for (const json& b : list) {
    const int32_t line = b.at("line").get<int32_t>();
    json r{{"verified", false}, {"line", line}};
    std::string why;
    const auto it = instruction_at(line, why);
    if (!it) {
      r["message"] = why;
    } else {
      LineBreakpoint lb = with_conditions<LineBreakpoint>(b, "breakpoint");
      lb.line = it->first;
      lb.address = it->second;
      ExpressionValue v;
      std::string error;
      if (!lb.condition.empty() && !evaluate_expression(lb.condition, session_.state(), names(), v, error)) {
        r["message"] = "the condition: " + error;
      } else {
        set.push_back(lb);
        r = {{"verified", true}, {"line", lb.line}, {"instructionReference", hex4(lb.address)}};
      }
    }
    r["id"] = static_cast<int64_t>(reported.size()) + 1;
    reported.push_back(r);
  }
  lines_[path] = std::move(set);
  session_.set_breakpoints(run_addresses());
  respond(request, {{"breakpoints", reported}});
}

void Adapter::set_function_breakpoints(const json& request) {
  functions_.clear();
  json reported = json::array();
  for (const json& b : request.at("arguments").value("breakpoints", json::array())) {
    const std::string name = b.at("name");
    auto it = program_.labels.find(ascii_upper(name));
    if (it == program_.labels.end()) {
      reported.push_back({{"verified", false}, {"message", "no label '" + name + "'"}});
      continue;
    }
    LineBreakpoint lb = with_conditions<LineBreakpoint>(b, "function breakpoint");
    lb.address = it->second;
    functions_.push_back(lb);
    json r{{"verified", true}, {"instructionReference", hex4(lb.address)}};
    if (auto line = program_.line_numbers.find(lb.address); line != program_.line_numbers.end())
      r["line"] = line->second;
    reported.push_back(r);
  }
  session_.set_breakpoints(run_addresses());
  respond(request, {{"breakpoints", reported}});
}

void Adapter::set_instruction_breakpoints(const json& request) {
  instructions_.clear();
  json reported = json::array();
  for (const json& b : request.at("arguments").value("breakpoints", json::array())) {
    const std::string reference = b.at("instructionReference");
    uint64_t address = 0;
    try {
      address = std::stoull(reference, nullptr, 0) + static_cast<uint64_t>(b.value("offset", 0));
    } catch (const std::exception&) {
      address = 0x10000;
    }
    if (address > 0xFFFF) {
      reported.push_back({{"verified", false}, {"message", "not an address of code memory: " + reference}});
      continue;
    }
    LineBreakpoint lb = with_conditions<LineBreakpoint>(b, "instruction breakpoint");
    lb.address = static_cast<uint16_t>(address);
    instructions_.push_back(lb);
    reported.push_back({{"verified", true}, {"instructionReference", hex4(lb.address)}});
  }
  session_.set_breakpoints(run_addresses());
  respond(request, {{"breakpoints", reported}});
}

void Adapter::start(Mode mode) {
  mode_ = mode;
  running_ = true;
  pause_ = false;
  first_step_ = true;
  over_return_ = mode == Mode::kStepOver ? sim::call_return(session_.state()) : std::nullopt;
  over_sp_ = session_.state().sfr[sim::sfr::kSp - 0x80];
  // A data breakpoint looks at each instruction's changes, and works its
  // reads out from the registers before it, which the changes give back;
  // without one the run needs none.
  session_.record_changes(!data_.empty());
  follow_sites_ = mode == Mode::kContinue;
  hooked_ = false;
  if (follow_sites_) find_sites();
  pass_site_ = true;
  if (mode == Mode::kContinue || mode == Mode::kStepOver) {
    sim::RunRequest request;
    request.breakpoints = run_addresses();
    request.over = mode == Mode::kStepOver;
    if (!follow_sites_) request.on_step = [this](const sim::Machine& m) { calls_.after(m, history_); };
    session_.begin(std::move(request));
  }
  event("continued", {{"threadId", 1}, {"allThreadsContinued", true}});
}

void Adapter::each_breakpoint(const std::function<void(LineBreakpoint&)>& f) {
  for (auto& [path, list] : lines_)
    for (LineBreakpoint& b : list) f(b);
  for (LineBreakpoint& b : functions_) f(b);
  for (LineBreakpoint& b : instructions_) f(b);
}

bool Adapter::short_of(const std::string& hit_condition, uint64_t hits) const {
  if (hit_condition.empty()) return false;
  ExpressionValue v;
  std::string error;
  return evaluate_expression(hit_condition, session_.state(), names(), v, error) && v.value > 0 &&
         hits < static_cast<uint64_t>(v.value);
}

std::string Adapter::breakpoint_stops() {
  const uint16_t pc = session_.state().pc;
  std::string stops;
  auto check = [&](LineBreakpoint& b) {
    if (b.address != pc) return;
    if (!b.condition.empty()) {
      ExpressionValue v;
      std::string error;
      if (!evaluate_expression(b.condition, session_.state(), names(), v, error)) {
        output("breakpoint condition '" + b.condition + "': " + error + "\n", "stderr");
        if (stops.empty()) stops = b.kind;
        return;
      }
      if (v.value == 0) return;
    }
    ++b.hits;
    if (short_of(b.hit_condition, b.hits)) return;
    if (!b.log_message.empty()) {
      // {expression} in the message is replaced by its value.
      std::string text;
      const std::string& m = b.log_message;
      for (std::size_t i = 0; i < m.size(); ++i) {
        const std::size_t close = m[i] == '{' ? m.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
          text += m[i];
          continue;
        }
        ExpressionValue v;
        std::string error;
        text += evaluate_expression(m.substr(i + 1, close - i - 1), session_.state(), names(), v, error)
                    ? value_text(v)
                    : "<" + error + ">";
        i = close;
      }
      output(text + "\n");
      return;
    }
    if (stops.empty()) stops = b.kind;
  };
  each_breakpoint(check);
  return stops;
}

void Adapter::trim_calls() {
  // The call stack keeps its changes only as far back as the history reaches.
  const uint64_t kept = session_.history() ? session_.history()->records() : 0, now = session_.state().instructions;
  calls_.forget_before(now > kept ? now - kept : 0);
}

void Adapter::run_slice() {
  if (!running_) return;
  trim_calls();
  if (pause_) return stopped("pause");
  const sim::Machine& m = session_.state();
  auto machine_stop = [&](sim::Stop why) {
    if (why == sim::Stop::kUndefinedOpcode) return stopped("exception", sim::stop_message(m));
    return stopped("pause", sim::stop_message(m));
  };
  if ((mode_ == Mode::kContinue || mode_ == Mode::kStepOver) && !data_.empty()) {
    // Watching data: an instruction at a time, its accesses looked at.
    const std::vector<uint16_t> breaks = addresses();
    session_.record_changes(true);
    const auto ret = mode_ == Mode::kStepOver ? over_return_ : std::nullopt;
    for (uint64_t n = 0; n < kSliceSteps; ++n) {
      if (n > 0 || !first_step_) {
        if (std::find(breaks.begin(), breaks.end(), m.pc) != breaks.end())
          if (const std::string why = breakpoint_stops(); !why.empty()) return stopped(why);
        if (ret && m.pc == *ret && m.sfr[sim::sfr::kSp - 0x80] == over_sp_) return stopped("step");
      }
      first_step_ = false;
      const sim::Stop why = step();
      if (why != sim::Stop::kNone) return machine_stop(why);
      if (data_breakpoint_hit(m.last.changes)) return stopped("data breakpoint");
      if (mode_ == Mode::kStepOver && !ret) return stopped("step");
    }
    return flush_serial();
  }
  if (mode_ == Mode::kContinue) return run_continue();
  if (mode_ == Mode::kStepOver) {
    const sim::Stop why = session_.resume(sim::Slice{kSliceInstructions, 0});
    if (session_.running()) return flush_serial();
    switch (why) {
      case sim::Stop::kBreakpoint: {
        const std::vector<uint16_t> breaks = addresses();
        const bool users = std::find(breaks.begin(), breaks.end(), m.pc) != breaks.end();
        if (mode_ == Mode::kStepOver && !users) return stopped("step");
        if (const std::string reason = breakpoint_stops(); !reason.empty()) return stopped(reason);
        return flush_serial();  // the next slice passes it
      }
      case sim::Stop::kSteps: return stopped("step");
      default: return machine_stop(why);
    }
  }
  // One instruction at a time: step in (to the next line) and step out.
  const std::vector<uint16_t> breaks = addresses();
  for (uint64_t n = 0; n < kSliceSteps; ++n) {
    const sim::Stop why = step();
    if (why != sim::Stop::kNone) return machine_stop(why);
    if (!data_.empty() && data_breakpoint_hit(m.last.changes)) return stopped("data breakpoint");
    if (mode_ == Mode::kStepIn) {
      auto it = program_.line_numbers.find(m.pc);
      if (line_start_ == 0 || (it != program_.line_numbers.end() && it->second != line_start_))
        return stopped("step");
    } else if (is_return(m) && m.sfr[sim::sfr::kSp - 0x80] < out_sp_) {
      return stopped("step");
    }
    if (std::find(breaks.begin(), breaks.end(), m.pc) != breaks.end())
      if (const std::string why = breakpoint_stops(); !why.empty()) return stopped(why);
  }
  flush_serial();
}

sim::Stop Adapter::step() {
  const sim::Stop why = session_.step();
  calls_.after(session_.state(), history_);
  followed_ = session_.state().instructions;
  return why;
}

void Adapter::find_sites() {
  sites_ = {0x0003, 0x000B, 0x0013, 0x001B, 0x0023, 0x002B};
  const sim::Machine& m = session_.state();
  for (std::size_t a = 0; a < m.code.size(); ++a)
    if (is_call_or_return(m.code[a])) sites_.push_back(static_cast<uint16_t>(a));
}

std::vector<uint16_t> Adapter::run_addresses() const {
  std::vector<uint16_t> out = addresses();
  if (follow_sites_) out.insert(out.end(), sites_.begin(), sites_.end());
  return out;
}

void Adapter::follow_interrupt() {
  const sim::Machine& m = session_.state();
  if (m.last.interrupt && m.last.length > 0 && m.instructions != followed_) {
    calls_.after(m, history_);
    followed_ = m.instructions;
  }
}

void Adapter::run_continue() {
  const sim::Machine& m = session_.state();
  const std::vector<uint16_t> breaks = addresses();
  auto users = [&] { return std::find(breaks.begin(), breaks.end(), m.pc) != breaks.end(); };
  auto machine_stop = [&](sim::Stop why) {
    return stopped(why == sim::Stop::kUndefinedOpcode ? "exception" : "pause", sim::stop_message(m));
  };
  const uint64_t began = m.instructions;
  uint64_t calls = 0;  // the calls and returns of this slice
  if (hooked_) {
    // Calls and returns come thick: the call stack follows each instruction.
    calls_met_ = 0;
    const sim::Stop why = session_.resume(sim::Slice{kSliceInstructions, 0});
    calls = calls_met_;
    if (!session_.running()) {
      if (why == sim::Stop::kSteps) return stopped("step");
      if (why != sim::Stop::kBreakpoint) return machine_stop(why);
      if (users())
        if (const std::string reason = breakpoint_stops(); !reason.empty()) return stopped(reason);
      return flush_serial();  // the next slice passes it
    }
  } else {
    while (m.instructions - began < kSliceInstructions) {
      if (pass_site_ && is_call_or_return(m.code[m.pc])) {
        // The run would pass it: executed by hand, the call stack
        // followed, and the run begun again behind it. (Calls that come
        // thick end the slice early, to go on following each instruction.)
        if (++calls >= 64 && m.instructions - began < kSparse * calls) break;
        const sim::Stop why = step();
        if (why != sim::Stop::kNone) return machine_stop(why);
        sim::RunRequest request;
        request.breakpoints = run_addresses();
        session_.begin(std::move(request));
        if (users())
          if (const std::string reason = breakpoint_stops(); !reason.empty()) return stopped(reason);
        continue;  // the run passes a breakpoint at PC: a call or return there too
      }
      pass_site_ = false;
      const sim::Stop why = session_.resume(sim::Slice{kSliceInstructions - (m.instructions - began), 0});
      follow_interrupt();
      if (session_.running()) break;
      if (why == sim::Stop::kSteps) return stopped("step");
      if (why != sim::Stop::kBreakpoint) return machine_stop(why);
      if (users())
        if (const std::string reason = breakpoint_stops(); !reason.empty()) return stopped(reason);
      pass_site_ = true;  // a site, or a breakpoint whose condition does not hold: the next resume passes it
    }
  }
  // The next slice: by hand at the calls and returns while they are rare
  // (each costs a run begun again), at each instruction while they come
  // more often than one in kSparse instructions.
  const bool dense = m.instructions - began < kSparse * calls;
  if (dense != hooked_) {
    hooked_ = dense;
    follow_sites_ = !dense;
    sim::RunRequest request;
    request.breakpoints = run_addresses();
    if (dense)
      request.on_step = [this](const sim::Machine& after) {
        calls_.after(after, history_);
        followed_ = after.instructions;
        if (is_call_or_return(after.last.bytes[0])) ++calls_met_;
      };
    session_.begin(std::move(request));
    pass_site_ = true;
    // The new run passes a breakpoint at PC, which the run under way would not have.
    if (users())
      if (const std::string reason = breakpoint_stops(); !reason.empty()) return stopped(reason);
  }
  flush_serial();
}

void Adapter::flush_serial() {
  const std::string bytes = session_.take_serial();
  if (!bytes.empty()) output(bytes, "stdout");
}

void Adapter::stopped(const std::string& reason, const std::string& description) {
  running_ = pause_ = false;
  flush_serial();
  const sim::Machine& m = session_.state();
  trim_calls();
  char time[64];
  std::snprintf(time, sizeof time, "%.6f s", static_cast<double>(m.cycles) * 12.0 / static_cast<double>(clock_hz_));
  output("cycles " + std::to_string(m.cycles) + ", " + time + " at " + std::to_string(clock_hz_) + " Hz\n");
  json body{{"reason", reason}, {"threadId", 1}, {"allThreadsStopped", true}};
  if (!description.empty()) {
    body["description"] = description;
    body["text"] = description;
  }
  event("stopped", body);
}

void Adapter::step_back(const json& request, bool whole) {
  if (board_)
    return fail(request, "no steps back with a board on the pins: the board's parts (the LCD, the digits, the motor) "
                         "keep no history, so the machine would go back without them");
  if (!session_.history() || session_.history()->records() == 0)
    return fail(request, history_ ? "no instruction to step back over: the history is empty"
                                  : "the history is off (\"history\": false in the launch)");
  respond(request);
  if (!whole) {
    session_.step_back();
    calls_.back_to(session_.state());
    return stopped("step");
  }
  sim::BackRequest back;
  back.breakpoints = addresses();
  if (!data_.empty()) back.watch = [this](const std::vector<sim::Change>& changes) { return data_breakpoint_hit(changes); };
  // Leaving the hit stopped at: its count taken back.
  reverse_breakpoint_stops(true);
  for (;;) {
    const sim::BackStop why = session_.run_back(back);
    calls_.back_to(session_.state());
    if (why == sim::BackStop::kBreakpoint) {
      if (const std::string reason = reverse_breakpoint_stops(false); !reason.empty()) return stopped(reason);
      continue;  // each run back takes at least one instruction back
    }
    if (why == sim::BackStop::kWatch) return stopped("data breakpoint");
    return stopped("step", "the oldest state in the history");
  }
}

std::string Adapter::reverse_breakpoint_stops(bool leaving) {
  // Going back, a breakpoint's hit count stands as it stood when the run
  // forwards was here: each hit passed going back takes one off, and a
  // breakpoint stops where its condition holds and the count had reached
  // its hit condition. A logpoint neither logs nor stops.
  const uint16_t pc = session_.state().pc;
  std::string stops;
  auto check = [&](LineBreakpoint& b) {
    if (b.address != pc || !b.log_message.empty()) return;
    if (!b.condition.empty()) {
      ExpressionValue v;
      std::string error;
      if (!evaluate_expression(b.condition, session_.state(), names(), v, error)) {
        if (!leaving) {
          output("breakpoint condition '" + b.condition + "': " + error + "\n", "stderr");
          if (stops.empty()) stops = b.kind;
        }
        return;
      }
      if (v.value == 0) return;
    }
    if (leaving || short_of(b.hit_condition, b.hits)) {
      if (b.hits > 0) --b.hits;
      return;
    }
    if (stops.empty()) stops = b.kind;
  };
  each_breakpoint(check);
  return stops;
}

namespace {

// The bytes a place stands for, as a Change names them: a register of the
// current bank and @Ri as internal RAM, a direct address below 80h too.
struct Watched {
  sim::Space space;
  uint16_t address;
  int bit;  // -1: the whole byte
};

std::optional<Watched> watched(const StatePlace& p, const sim::Machine& m) {
  using What = ExpectItem::What;
  switch (p.what) {
    case What::kByte:
      return Watched{p.address < 0x80 ? sim::Space::kIram : sim::Space::kSfr, p.address, -1};
    case What::kBit: {
      const uint16_t byte = p.address < 0x80 ? static_cast<uint16_t>(0x20 + (p.address >> 3)) : (p.address & 0xF8);
      return Watched{byte < 0x80 ? sim::Space::kIram : sim::Space::kSfr, byte, p.address & 7};
    }
    case What::kRegister:
      return Watched{sim::Space::kIram, static_cast<uint16_t>((m.sfr[sim::sfr::kPsw - 0x80] & 0x18) + p.address), -1};
    case What::kIram: return Watched{sim::Space::kIram, p.address, -1};
    case What::kXram: return Watched{sim::Space::kXram, p.address, -1};
    default: return std::nullopt;
  }
}

// The id of a data breakpoint: "iram 30h", "sfr 88h.4", "xram 1234h".
std::string data_id(const Watched& w) {
  std::string id = w.space == sim::Space::kXram ? "xram " : w.space == sim::Space::kIram ? "iram " : "sfr ";
  id += isa::hex_number(w.address, w.space == sim::Space::kXram ? 4 : 2);
  if (w.bit >= 0) {
    id += '.';
    id += static_cast<char>('0' + w.bit);
  }
  return id;
}

bool read_data_id(const std::string& id, Watched& w) {
  const std::size_t blank = id.find(' ');
  if (blank == std::string::npos) return false;
  const std::string space = id.substr(0, blank);
  std::string rest = id.substr(blank + 1);
  w.bit = -1;
  if (const std::size_t dot = rest.find('.'); dot != std::string::npos) {
    if (dot + 2 != rest.size() || rest[dot + 1] < '0' || rest[dot + 1] > '7') return false;
    w.bit = rest[dot + 1] - '0';
    rest.resize(dot);
  }
  uint64_t address = 0;
  if (!read_sim_number(rest, address)) return false;
  if (space == "iram" && address <= 0xFF) w.space = sim::Space::kIram;
  else if (space == "sfr" && address >= 0x80 && address <= 0xFF) w.space = sim::Space::kSfr;
  else if (space == "xram" && address <= 0xFFFF) w.space = sim::Space::kXram;
  else return false;
  w.address = static_cast<uint16_t>(address);
  return true;
}

}  // namespace

void Adapter::data_breakpoint_info(const json& request) {
  const json& args = request.at("arguments");
  std::string expression = args.at("name");
  // A variable of the bit area's or a bank's scope is named by its address or register.
  expression = place_of(args.value("variablesReference", 0), expression);
  ExpressionValue v;
  std::string error;
  std::optional<Watched> w;
  if (evaluate_expression(expression, session_.state(), names(), v, error) && v.place)
    w = watched(*v.place, session_.state());
  if (!w)
    return respond(request, {{"dataId", nullptr},
                             {"description", error.empty() ? "'" + expression + "' is no byte or bit of RAM or an SFR"
                                                           : error}});
  respond(request, {{"dataId", data_id(*w)},
                    {"description", expression + " (" + data_id(*w) + ")"},
                    {"accessTypes", {"write", "read", "readWrite"}},
                    {"canPersist", true}});
}

void Adapter::set_data_breakpoints(const json& request) {
  data_.clear();
  json reported = json::array();
  for (const json& b : request.at("arguments").value("breakpoints", json::array())) {
    Watched w{};
    const std::string id = b.at("dataId");
    if (!read_data_id(id, w)) {
      reported.push_back({{"verified", false}, {"message", "not a data breakpoint's id: " + id}});
      continue;
    }
    const std::string access = b.value("accessType", "write");
    DataBreakpoint d;
    if (access == "write")
      d.access = kWrites;
    else if (access == "read")
      d.access = kReads;
    else if (access == "readWrite")
      d.access = kWrites | kReads;
    else {
      reported.push_back({{"verified", false}, {"message", "not an access type: " + access}});
      continue;
    }
    d.space = w.space;
    d.address = w.address;
    d.bit = w.bit;
    d.condition = b.value("condition", "");
    d.hit_condition = b.value("hitCondition", "");
    data_.push_back(d);
    reported.push_back({{"verified", true}, {"description", id}});
  }
  respond(request, {{"breakpoints", reported}});
}

bool Adapter::data_breakpoint_hit(const std::vector<sim::Change>& changes) {
  bool stops = false;
  const bool reads = std::any_of(data_.begin(), data_.end(), [](const DataBreakpoint& d) { return d.access & kReads; });
  if (reads) sim::last_reads(session_.state(), changes, reads_);
  for (DataBreakpoint& d : data_) {
    const uint8_t bits = d.bit < 0 ? 0xFF : static_cast<uint8_t>(1u << d.bit);
    bool hit = false;
    if (d.access & kWrites)
      for (const sim::Change& c : changes)
        if (c.space == d.space && c.address == d.address && ((c.before ^ c.after) & bits)) hit = true;
    if (d.access & kReads)
      for (const sim::Read& r : reads_)
        if (r.space == d.space && r.address == d.address && (r.bits & bits)) hit = true;
    if (!hit) continue;
    if (!d.condition.empty()) {
      ExpressionValue v;
      std::string error;
      if (evaluate_expression(d.condition, session_.state(), names(), v, error) && v.value == 0) continue;
    }
    ++d.hits;
    if (short_of(d.hit_condition, d.hits)) continue;
    stops = true;
  }
  return stops;
}

std::string Adapter::where(uint16_t address) const {
  const std::string* best = nullptr;
  uint16_t at = 0;
  for (const auto& [name, value] : program_.labels)
    if (value <= address && (!best || value > at)) {
      best = &name;
      at = value;
    }
  if (!best) return isa::hex_number(address, 4);
  return address == at ? *best : *best + "+" + std::to_string(address - at);
}

json Adapter::source_of() const {
  const std::size_t slash = path_.find_last_of('/');
  return {{"name", slash == std::string::npos ? path_ : path_.substr(slash + 1)}, {"path", path_}};
}

json Adapter::frame(int id, const std::string& name, uint16_t at) const {
  json f{{"id", id}, {"name", name}, {"line", 0}, {"column", 0}, {"instructionPointerReference", hex4(at)}};
  if (auto it = program_.line_numbers.find(at); it != program_.line_numbers.end()) {
    f["line"] = it->second;
    f["column"] = 1;
    f["source"] = source_of();
  }
  return f;
}

void Adapter::stack_trace(const json& request) {
  // The innermost frame stands at PC, each outer one at its call (or
  // where the interrupt came in); each is named for its routine's label.
  const std::vector<CallFrame>& calls = calls_.frames();
  json frames = json::array();
  uint16_t at = session_.state().pc;
  for (std::size_t i = calls.size(); i-- > 0;) {
    const CallFrame& c = calls[i];
    std::string name = where(c.entry);
    if (c.interrupt) {
      // Named for its interrupt, and for the label at its vector if one is there.
      const std::string which = interrupt_name(c.entry);
      const auto label = std::find_if(program_.labels.begin(), program_.labels.end(),
                                      [&](const auto& l) { return l.second == c.entry; });
      name = (which.empty() ? "interrupt at " + isa::hex_number(c.entry, 4) : which + " interrupt") +
             (label == program_.labels.end() ? "" : " (" + label->first + ")");
    }
    frames.push_back(frame(static_cast<int>(frames.size()) + 1, name, at));
    at = c.from;
  }
  frames.push_back(frame(static_cast<int>(frames.size()) + 1, where(at), at));
  const json args = request.value("arguments", json::object());
  const std::size_t total = frames.size();
  const std::size_t first = std::min<std::size_t>(args.value("startFrame", std::size_t{0}), total);
  const std::size_t levels = args.value("levels", std::size_t{0});
  json page = json::array();
  for (std::size_t i = first; i < total && (levels == 0 || i < first + levels); ++i) page.push_back(frames[i]);
  respond(request, {{"stackFrames", page}, {"totalFrames", total}});
}

void Adapter::scopes(const json& request) {
  const int bank = (session_.state().sfr[sim::sfr::kPsw - 0x80] >> 3) & 3;
  json scopes = {{{"name", "Registers"}, {"variablesReference", kRegisters}, {"expensive", false}},
                 {{"name", "R0-R7 (bank " + std::to_string(bank) + ")"}, {"variablesReference", kBank}, {"expensive", false}},
                 {{"name", "Register banks 0-3"}, {"variablesReference", kBanks}, {"expensive", false}},
                 {{"name", "SFRs"}, {"variablesReference", kSfrs}, {"expensive", false}},
                 {{"name", "Bit area 20h-2Fh"}, {"variablesReference", kBitArea}, {"expensive", false}},
                 {{"name", "Program"}, {"variablesReference", kProgram}, {"expensive", false}}};
  if (board_) scopes.push_back({{"name", "Board"}, {"variablesReference", kBoard}, {"expensive", false}});
  respond(request, {{"scopes", scopes}});
}

std::string Adapter::value_text(const ExpressionValue& v) const {
  if (v.place && v.place->what == ExpectItem::What::kBit) return std::to_string(v.value);
  if (v.value < 0) return std::to_string(v.value);
  const int digits = v.place && v.place->limit == 0xFF ? 2 : 4;
  if (v.value > 0xFFFF) return std::to_string(v.value);
  return isa::hex_number(static_cast<unsigned>(v.value), digits);
}

void Adapter::variables(const json& request) {
  const int ref = request.at("arguments").at("variablesReference").get<int>();
  json out = json::array();
  auto add = [&](const std::string& name, const std::string& expression, int children = 0) {
    ExpressionValue v;
    std::string error;
    const std::string value =
        evaluate_expression(expression, session_.state(), names(), v, error) ? value_text(v) : error;
    out.push_back({{"name", name}, {"value", value}, {"evaluateName", expression}, {"variablesReference", children}});
  };
  const bool chip_8052 = session_.chip() == sim::Chip::k8052;
  switch (ref) {
    case kRegisters:
      for (const char* r : {"A", "B", "SP", "DPTR", "PC"}) add(r, r);
      add("PSW", "PSW", kFlags);
      break;
    case kFlags:
      for (const char* f : {"CY", "AC", "F0", "RS1", "RS0", "OV", "P"}) add(f, f);
      break;
    case kBank:
      for (const char* r : {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7"}) add(r, r);
      break;
    case kSfrs:
      for (std::size_t u = 0; u < kSfrUnits.size(); ++u)
        if (chip_8052 || !kSfrUnits[u].chip_8052)
          out.push_back({{"name", kSfrUnits[u].name}, {"value", ""}, {"variablesReference", kUnitBase + static_cast<int>(u)}});
      break;
    case kBanks:
      for (int b = 0; b < 4; ++b)
        out.push_back({{"name", "Bank " + std::to_string(b)}, {"value", isa::hex_number(static_cast<unsigned>(b * 8), 2) + "-" +
                                                                         isa::hex_number(static_cast<unsigned>(b * 8 + 7), 2)},
                       {"variablesReference", kBankBase + b}});
      break;
    case kBitArea:
      for (unsigned a = 0x20; a <= 0x2F; ++a) add(isa::hex_number(a, 2), "iram[" + isa::hex_number(a, 2) + "]");
      break;
    case kBoard:
      // As the board stands at the stop: its time caught up with the machine's.
      if (board_)
        for (const BoardReading& r : board_readings(*board_))
          out.push_back({{"name", r.name}, {"value", r.is_text ? json(r.text).dump() : r.text}, {"variablesReference", 0}});
      break;
    case kProgram:
      for (const auto& [name, value] : program_.data) add(name, name);
      for (const auto& [name, value] : program_.labels)
        out.push_back({{"name", name}, {"value", isa::hex_number(value, 4)}, {"variablesReference", 0}});
      break;
    default:
      if (ref >= kUnitBase && ref < kUnitBase + static_cast<int>(kSfrUnits.size())) {
        for (const uint8_t a : kSfrUnits[static_cast<std::size_t>(ref - kUnitBase)].sfrs) {
          if (a == 0) break;
          const std::string name(isa::sfr_name(a, chip_8052));
          add(name, name, has_bits(a) ? kSfrBitsBase + (a - 0x80) : 0);
        }
      } else if (ref >= kSfrBitsBase + 0x00 && ref < kSfrBitsBase + 0x80 && has_bits(static_cast<uint8_t>(ref - kSfrBitsBase + 0x80))) {
        const uint8_t a = static_cast<uint8_t>(ref - kSfrBitsBase + 0x80);
        const uint8_t byte = session_.state().sfr[a - 0x80];
        for (int bit = 7; bit >= 0 && (a & 7) == 0; --bit) {
          const std::string_view name = isa::bit_name(static_cast<uint8_t>(a + bit), chip_8052);
          if (!name.empty()) add(std::string(name), std::string(name));
        }
        for (const SfrField& f : kSfrFields)
          if (f.sfr == a)
            out.push_back({{"name", f.name},
                           {"value", std::to_string(byte >> f.shift & ((1 << f.width) - 1))},
                           {"evaluateName", "(" + std::string(isa::sfr_name(a, chip_8052)) + " >> " + std::to_string(f.shift) +
                                                ") & " + std::to_string((1 << f.width) - 1)},
                           {"variablesReference", 0}});
      } else if (ref >= kBankBase && ref < kBankBase + 4) {
        for (int r = 0; r < 8; ++r) add("R" + std::to_string(r), place_of(ref, "R" + std::to_string(r)));
      } else {
        return fail(request, "no variables " + std::to_string(ref));
      }
  }
  respond(request, {{"variables", out}});
}

std::string Adapter::place_of(int ref, const std::string& name) const {
  if (ref == kBitArea) return "iram[" + name + "]";
  if (ref >= kBankBase && ref < kBankBase + 4 && name.size() == 2 && (name[0] == 'R' || name[0] == 'r') && name[1] >= '0' &&
      name[1] <= '7')
    return "iram[" + isa::hex_number(static_cast<unsigned>((ref - kBankBase) * 8 + name[1] - '0'), 2) + "]";
  return name;
}

void Adapter::set_variable(const json& request) {
  const json& args = request.at("arguments");
  const int ref = args.at("variablesReference").get<int>();
  const std::string name = args.at("name"), value = args.at("value");
  ExpressionValue v, read;
  std::string error;
  if (!evaluate_expression(value, session_.state(), names(), v, error)) return fail(request, value + ": " + error);
  // A field of TMOD or PCON: the register written with the field changed.
  const auto field = std::find_if(kSfrFields.begin(), kSfrFields.end(), [&](const SfrField& f) {
    return ref == kSfrBitsBase + (f.sfr - 0x80) && name == f.name;
  });
  if (field != kSfrFields.end()) {
    const int64_t mask = (1 << field->width) - 1;
    if (v.value < 0 || v.value > mask) return fail(request, name + " takes 0-" + std::to_string(mask));
    const uint8_t old = session_.state().sfr[field->sfr - 0x80];
    const int64_t now = (old & ~(mask << field->shift)) | v.value << field->shift;
    const std::string sfr(isa::sfr_name(field->sfr, session_.chip() == sim::Chip::k8052));
    if (!assign_expression(sfr + " = " + std::to_string(now), session_, names(), read, error))
      return fail(request, name + ": " + error);
    return respond(request, {{"value", std::to_string(session_.state().sfr[field->sfr - 0x80] >> field->shift & mask)}});
  }
  const std::string place = place_of(ref, name);
  if (!assign_expression(place + " = " + std::to_string(v.value), session_, names(), v, error))
    return fail(request, name + ": " + error);
  evaluate_expression(place, session_.state(), names(), read, error);
  respond(request, {{"value", value_text(read)}});
}

void Adapter::evaluate(const json& request) {
  const json& args = request.at("arguments");
  const std::string expression = args.at("expression");
  const std::string context = args.value("context", "");
  if (context == "repl" && expression.starts_with("serial")) {
    std::string text;
    std::string_view rest = std::string_view(expression).substr(6);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (!read_quoted(rest, text)) return fail(request, "serial takes a text in double quotes: serial \"abc\\n\"");
    session_.feed_serial(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return respond(request, {{"result", std::to_string(text.size()) + " bytes for the receiver"}, {"variablesReference", 0}});
  }
  ExpressionValue v;
  std::string error;
  const bool ok = context == "repl" ? assign_expression(expression, session_, names(), v, error)
                                    : evaluate_expression(expression, session_.state(), names(), v, error);
  if (!ok) return fail(request, error);
  json body{{"result", value_text(v)}, {"variablesReference", 0}};
  if (v.place) {
    if (v.place->what == ExpectItem::What::kIram)
      body["memoryReference"] = "iram";
    else if (v.place->what == ExpectItem::What::kXram)
      body["memoryReference"] = "xram";
  }
  respond(request, body);
}

void Adapter::read_memory(const json& request) {
  const json& args = request.at("arguments");
  const auto space = memory_space(args.at("memoryReference"), session_.chip());
  if (!space) return fail(request, "no memory '" + args["memoryReference"].get<std::string>() + "': code, iram, xram or sfr");
  const int64_t offset = args.value("offset", int64_t{0}), count = args.at("count").get<int64_t>();
  if (offset < 0 || count < 0 || count > 0x10000) return fail(request, "offset and count must lie in 0-65536");
  const sim::Machine& m = session_.state();
  std::vector<uint8_t> bytes;
  int64_t unreadable = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t a = offset + i;
    if (a >= space->size) {
      unreadable = count - i;
      break;
    }
    const std::string& n = space->name;
    bytes.push_back(n == std::string("code")  ? (m.code.size() > static_cast<std::size_t>(a) ? m.code[static_cast<std::size_t>(a)] : 0xFF)
                    : n == std::string("xram") ? (m.xram.size() > static_cast<std::size_t>(a) ? m.xram[static_cast<std::size_t>(a)] : 0)
                    : n == std::string("iram") ? m.iram[static_cast<std::size_t>(a)]
                                               : m.sfr[static_cast<std::size_t>(a)]);
  }
  respond(request, {{"address", hex4(static_cast<uint16_t>(space->base + std::min<int64_t>(offset, 0xFFFF)))},
                    {"data", base64_encode(bytes)},
                    {"unreadableBytes", unreadable}});
}

void Adapter::write_memory(const json& request) {
  const json& args = request.at("arguments");
  const auto space = memory_space(args.at("memoryReference"), session_.chip());
  if (!space) return fail(request, "no memory '" + args["memoryReference"].get<std::string>() + "': code, iram, xram or sfr");
  std::vector<uint8_t> bytes;
  if (!base64_decode(args.at("data"), bytes)) return fail(request, "the data is not base64");
  const int64_t offset = args.value("offset", int64_t{0});
  if (offset < 0 || offset + static_cast<int64_t>(bytes.size()) > space->size)
    return fail(request, "the bytes do not fit " + std::string(space->name));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const uint16_t a = static_cast<uint16_t>(space->base + offset + static_cast<int64_t>(i));
    const std::string n = space->name;
    if (n == "code")
      session_.write_code(a, bytes[i]);
    else
      session_.write(n == "xram" ? sim::Space::kXram : n == "iram" ? sim::Space::kIram : sim::Space::kSfr, a, bytes[i]);
  }
  respond(request, {{"bytesWritten", bytes.size()}});
}

void Adapter::disassemble(const json& request) {
  const json& args = request.at("arguments");
  const std::string reference = args.at("memoryReference");
  int64_t base = 0;
  if (ascii_lower(reference) != "code") {
    try {
      base = static_cast<int64_t>(std::stoull(reference, nullptr, 0));
    } catch (const std::exception&) {
      return fail(request, "not an address of code memory: " + reference);
    }
  }
  const int64_t target = base + args.value("offset", int64_t{0});
  const int64_t first = args.value("instructionOffset", int64_t{0}), count = args.at("instructionCount").get<int64_t>();
  if (count < 0 || count > 0x10000) return fail(request, "instructionCount must lie in 0-65536");
  // Where each instruction starts, decoded from 0000h on.
  const sim::Machine& m = session_.state();
  std::vector<uint16_t> starts;
  for (uint32_t a = 0; a <= 0xFFFF;) {
    starts.push_back(static_cast<uint16_t>(a));
    a += sim::opcode_length(m.code.size() > a ? m.code[a] : 0xFF);
  }
  const auto at = std::upper_bound(starts.begin(), starts.end(), static_cast<uint16_t>(std::clamp<int64_t>(target, 0, 0xFFFF)));
  const int64_t index = (at - starts.begin()) - 1 + (target < 0 ? target : 0);
  std::map<uint16_t, std::string> symbols;
  for (const auto& [name, value] : program_.labels) symbols.emplace(value, name);
  json out = json::array();
  for (int64_t k = 0; k < count; ++k) {
    const int64_t i = index + first + k;
    if (i < 0 || i >= static_cast<int64_t>(starts.size())) {
      out.push_back({{"address", i < 0 ? "0x0000" : "0xFFFF"}, {"instruction", "??"}, {"presentationHint", "invalid"}});
      continue;
    }
    const uint16_t a = starts[static_cast<std::size_t>(i)];
    uint8_t bytes[3];
    for (int b = 0; b < 3; ++b) {
      const std::size_t p = static_cast<uint16_t>(a + b);
      bytes[b] = m.code.size() > p ? m.code[p] : 0xFF;
    }
    const isa::Disassembly d = isa::disassemble(a, bytes, session_.chip() == sim::Chip::k8052);
    std::string hex;
    for (int b = 0; b < d.length; ++b) {
      char buf[4];
      std::snprintf(buf, sizeof buf, b ? " %02X" : "%02X", bytes[b]);
      hex += buf;
    }
    json ins{{"address", hex4(a)}, {"instructionBytes", hex}, {"instruction", d.text}};
    if (auto s = symbols.find(a); s != symbols.end()) ins["symbol"] = s->second;
    if (auto line = program_.line_numbers.find(a); line != program_.line_numbers.end()) {
      ins["line"] = line->second;
      ins["location"] = source_of();
    }
    out.push_back(ins);
  }
  respond(request, {{"instructions", out}});
}

}  // namespace kasm51::dap
