// The page's simulator session over src/sim/.
#include "web_sim.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <utility>

#include "base/text_case.h"
#include "hex/object_image.h"
#include "isa/disassemble.h"
#include "isa/sfr_names.h"
#include "tools/sim_command.h"
#include "tools/sim_expression.h"
#include "tools/sim_program.h"

namespace kasm51::web {

namespace {

void put16(std::string& out, std::size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& out, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put64(std::string& out, std::size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string load_program(SimSession& s, std::string_view object, sim::Chip chip) {
  SimProgram program;
  std::string error;
  // Named so that the fault reads "object file: offset 12: ..."; a text
  // that starts with ':' is read as Intel HEX.
  if (!read_program("object file", object.substr(0, hex::kMaxObjectText + 1), program, error)) program = SimProgram{};
  s.session.load(program.segments, chip);
  return error;
}

std::string start_simulation(SimSession& s, std::string_view source, std::string_view options) {
  SimProgram program;
  std::string error;
  // The chip decides which names the source knows (timer 2's on the
  // 8052), so it is looked for before the source is assembled; the
  // options are checked whole below.
  bool for_8052 = false;
  for (std::string_view rest = options; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (rest.substr(0, end) == "chip 8052") for_8052 = true;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  if (!read_program("simulate.asm", source, program, error, for_8052))
    return program.console.empty() ? error : program.console;
  SimOptions o;
  sim::RunRequest request;
  if (!parse_simulate_options(options, program, o, error) || !start_session(o, program, s.session, request, error))
    return error;
  s.session.begin(std::move(request));
  return "";
}

void set_names(SimSession& s, std::string_view symbols) {
  s.labels.clear();
  s.data.clear();
  while (!symbols.empty()) {
    const std::size_t end = std::min(symbols.find('\n'), symbols.size());
    const std::string_view row = symbols.substr(0, end);
    symbols.remove_prefix(std::min(end + 1, symbols.size()));
    const std::size_t tab = row.find('\t');
    const std::size_t tab2 = tab == std::string_view::npos ? tab : row.find('\t', tab + 1);
    if (tab2 == std::string_view::npos || tab == 0) continue;
    uint32_t value = 0;
    bool digits = tab2 > tab + 1;
    for (const char c : row.substr(tab + 1, tab2 - tab - 1)) {
      if (c < '0' || c > '9' || value > 0xFFFF) digits = false;
      else value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (!digits || value > 0xFFFF) continue;
    (row.substr(tab2 + 1) == "1" ? s.labels : s.data)[ascii_upper(row.substr(0, tab))] = static_cast<uint16_t>(value);
  }
}

bool evaluate(SimSession& s, std::string_view text, bool assign, std::string& out) {
  const ProgramNames names{&s.labels, &s.data};
  ExpressionValue value;
  std::string error;
  const bool ok = assign ? assign_expression(text, s.session, names, value, error)
                         : evaluate_expression(text, s.session.state(), names, value, error);
  out = ok ? std::to_string(value.value) : error;
  return ok;
}

bool write(SimSession& s, std::string_view place, uint16_t address, std::string_view value, std::string& out) {
  const ProgramNames names{&s.labels, &s.data};
  ExpressionValue where;
  if (place.empty()) {
    // Above 7Fh the 8051's grid shows the SFRs, the 8052's its upper RAM.
    const bool ram = address < 0x80 || s.session.chip() == sim::Chip::k8052;
    where.place = StatePlace{ram ? ExpectItem::What::kIram : ExpectItem::What::kByte, static_cast<uint16_t>(address & 0xFF), 0xFF};
    if (address > 0xFF) {
      out = "no internal RAM at " + std::to_string(address);
      return false;
    }
  } else if (!evaluate_expression(place, s.session.state(), names, where, out)) {
    return false;
  } else if (!where.place) {
    out = std::string(place) + " cannot be written";
    return false;
  }
  ExpressionValue v;
  if (!evaluate_expression(value, s.session.state(), names, v, out) || !write_place(s.session, *where.place, v.value, out))
    return false;
  out = std::to_string(v.value);
  return true;
}

std::string disassembly(const SimSession& s, uint16_t pc, int count) {
  std::map<uint16_t, std::string> labels;
  for (const auto& [name, address] : s.labels) labels[address] += (labels[address].empty() ? "" : " ") + name;
  uint32_t at = pc;
  auto before = labels.upper_bound(pc);
  if (before != labels.begin() && pc - std::prev(before)->first <= 24) at = std::prev(before)->first;
  const sim::Machine& m = s.session.state();
  const bool chip_8052 = s.session.chip() == sim::Chip::k8052;
  std::string out;
  for (int i = 0; i < count && at <= 0xFFFF; ++i) {
    std::array<uint8_t, 3> bytes{};
    for (uint32_t k = 0; k < 3; ++k) bytes[k] = m.code[static_cast<uint16_t>(at + k)];
    const isa::Disassembly d = isa::disassemble(static_cast<uint16_t>(at), bytes, chip_8052);
    out += std::to_string(at) + '\t';
    for (uint32_t k = 0; k < d.length; ++k) out += isa::hex_number(bytes[k], 2).substr(bytes[k] >= 0xA0 ? 1 : 0, 2) + (k + 1 < d.length ? " " : "");
    const auto label = labels.find(static_cast<uint16_t>(at));
    out += '\t' + d.text + '\t' + (label == labels.end() ? "" : label->second) + '\n';
    at += d.length;
  }
  return out;
}

void begin_run(SimSession& s, std::vector<uint16_t> breakpoints, bool over, uint64_t steps) {
  sim::RunRequest request;
  request.steps = steps;
  request.breakpoints = std::move(breakpoints);
  request.over = over;
  s.session.begin(std::move(request));
}

void keep_history(SimSession& s, bool on) {
  if (on != history_kept(s)) s.session.keep_history(on, kHistoryBytes);
}

bool history_kept(const SimSession& s) { return s.session.history() != nullptr; }

uint64_t history_left(const SimSession& s) {
  const sim::History* log = s.session.history();
  return log ? log->records() : 0;
}

bool step_back(SimSession& s) { return s.session.step_back(); }

sim::BackStop run_back(SimSession& s, std::vector<uint16_t> breakpoints, uint64_t steps) {
  sim::BackRequest request;
  request.breakpoints = std::move(breakpoints);
  request.steps = steps;
  return s.session.run_back(request);
}

std::string state_bytes(const SimSession& s) {
  const sim::Machine& m = s.session.state();
  std::string out(state::kSize, '\0');
  put16(out, state::kPc, m.pc);
  out[state::kStop] = static_cast<char>(m.stop);
  out[state::kChip] = static_cast<char>(s.session.chip() == sim::Chip::k8052 ? 1 : 0);
  put32(out, state::kSerialOut, static_cast<uint32_t>(m.serial_sent));
  put64(out, state::kCycles, m.cycles);
  put64(out, state::kInstructions, m.instructions);
  put32(out, state::kSerialIn, static_cast<uint32_t>(m.serial_in.size() - std::min(m.serial_in_next, m.serial_in.size())));
  put16(out, state::kLastPc, m.last.address);
  for (int p = 0; p < 4; ++p) {
    out[state::kPins + static_cast<std::size_t>(p)] = static_cast<char>(sim::port_pins(m, p));
    out[state::kDrive + static_cast<std::size_t>(p)] = static_cast<char>(s.session.drive(p));
  }
  std::memcpy(out.data() + state::kIram, m.iram.data(), 256);
  // As the dump shows them: ports their latches, the others as read.
  for (int i = 0; i < 128; ++i) {
    const auto address = static_cast<uint8_t>(0x80 + i);
    const uint8_t v = (address & 0xCF) == 0x80 ? m.sfr[static_cast<std::size_t>(i)] : sim::read_direct(m, address);
    out[state::kSfr + static_cast<std::size_t>(i)] = static_cast<char>(v);
  }
  return out;
}

std::string state_layout() {
  const std::pair<const char*, std::size_t> fields[] = {
      {"pc", state::kPc},         {"stop", state::kStop},
      {"chip", state::kChip},     {"serialOut", state::kSerialOut},
      {"cycles", state::kCycles}, {"instructions", state::kInstructions},
      {"serialIn", state::kSerialIn}, {"lastPc", state::kLastPc},
      {"pins", state::kPins},     {"drive", state::kDrive},
      {"iram", state::kIram},     {"sfr", state::kSfr},
      {"size", state::kSize}};
  std::string out;
  for (const auto& [name, offset] : fields) out += std::string(name) + ' ' + std::to_string(offset) + '\n';
  return out;
}

std::string sfr_names(sim::Chip chip) {
  std::string out;
  // The 8051's, then the 8052's timer 2, as the dump lists them.
  for (const bool timer2 : {false, true}) {
    if (timer2 && chip != sim::Chip::k8052) break;
    for (const isa::SfrName& sfr : isa::kSfrNames)
      if (sfr.chip_8052 == timer2) out += std::string(sfr.name) + ' ' + std::to_string(sfr.address) + '\n';
  }
  return out;
}

}  // namespace kasm51::web
