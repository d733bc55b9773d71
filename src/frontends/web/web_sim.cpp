// The page's simulator session over src/sim/.
#include "web_sim.h"

#include <algorithm>
#include <cstring>

#include "isa/instructions.h"
#include "sim/dump.h"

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

bool is_breakpoint(const std::vector<uint16_t>& list, uint16_t pc) {
  return std::find(list.begin(), list.end(), pc) != list.end();
}

}  // namespace

void reset_program(SimSession& session) {
  sim::reset(session.machine, session.chip);
  const auto& bytes = session.image.bytes;
  // An image that runs past FFFFh wraps, as the program counter does.
  const std::size_t first = std::min<std::size_t>(bytes.size(), 0x10000 - session.image.start);
  sim::load(session.machine, session.image.start, std::span<const uint8_t>(bytes.data(), first));
  if (first < bytes.size()) sim::load(session.machine, 0, std::span<const uint8_t>(bytes.data() + first, bytes.size() - first));
  for (int p = 0; p < 4; ++p) sim::set_pin_drive(session.machine, p, session.drive[static_cast<std::size_t>(p)]);
}

std::string load_program(SimSession& session, std::string_view object, sim::Chip chip) {
  session.chip = chip;
  session.image = hex::ObjectImage{};
  hex::ObjectError fault;
  std::string message;
  if (!hex::parse_object(object.substr(0, hex::kMaxObjectText + 1), session.image, fault)) {
    session.image = hex::ObjectImage{};
    message = "object file: offset " + std::to_string(fault.offset) + ": " + fault.message;
  }
  reset_program(session);
  return message;
}

void drive_port(SimSession& session, int port, uint8_t drive) {
  if (port < 0 || port > 3) return;
  session.drive[static_cast<std::size_t>(port)] = drive;
  sim::set_pin_drive(session.machine, port, drive);
}

int32_t call_return(const sim::Machine& m) {
  const isa::OperandForm* form = isa::form_of_opcode(m.code[m.pc]);
  if (!form || (form->mnemonic != "acall" && form->mnemonic != "lcall")) return -1;
  return static_cast<uint16_t>(m.pc + form->bytes);
}

sim::Stop run_slice(SimSession& session, const Slice& slice) {
  sim::Machine& m = session.machine;
  const uint64_t start_instructions = m.instructions;
  const uint64_t start_cycles = m.cycles;
  std::vector<uint16_t> breakpoints = slice.breakpoints;
  const bool over = slice.return_to >= 0;
  const auto return_to = static_cast<uint16_t>(slice.return_to);
  if (over && !is_breakpoint(breakpoints, return_to)) breakpoints.push_back(return_to);

  // What is left of the slice's budgets; false once one is spent.
  sim::RunLimits limits;
  limits.breakpoints = breakpoints;
  auto left = [&]() {
    const uint64_t ran = m.instructions - start_instructions;
    const uint64_t spent = m.cycles - start_cycles;
    if (slice.max_instructions && ran >= slice.max_instructions) return false;
    if (slice.max_cycles && spent >= slice.max_cycles) return false;
    limits.max_instructions = slice.max_instructions ? slice.max_instructions - ran : 0;
    limits.max_cycles = slice.max_cycles ? slice.max_cycles - spent : 0;
    return true;
  };
  // One instruction first where the run would stop at once: at a
  // breakpoint it continues from, or at the return address of a call
  // still deeper than the one being stepped over.
  auto leave = [&](bool at_start) {
    const bool at_break = is_breakpoint(breakpoints, m.pc);
    if (!at_break) return false;
    if (at_start && slice.leave_breakpoint) return true;
    return over && m.pc == return_to && sim_sp(m) != slice.return_sp && !is_breakpoint(slice.breakpoints, m.pc);
  };

  bool at_start = true;
  for (;;) {
    if (!left()) return m.stop;
    if (leave(at_start)) {
      const sim::Stop stop = sim::step(m);
      if (stop != sim::Stop::kNone && stop != sim::Stop::kSteps) return stop;
      at_start = false;
      continue;
    }
    at_start = false;
    const sim::Stop stop = sim::run(m, limits);
    if (stop == sim::Stop::kBreakpoint && leave(false)) continue;
    return stop;
  }
}

std::string state_bytes(const SimSession& session) {
  const sim::Machine& m = session.machine;
  std::string out(state::kSize, '\0');
  put16(out, state::kPc, m.pc);
  out[state::kStop] = static_cast<char>(m.stop);
  out[state::kChip] = static_cast<char>(session.chip == sim::Chip::k8052 ? 1 : 0);
  put32(out, state::kSerialOut, static_cast<uint32_t>(m.serial_out.size()));
  put64(out, state::kCycles, m.cycles);
  put64(out, state::kInstructions, m.instructions);
  put32(out, state::kSerialIn, static_cast<uint32_t>(m.serial_in.size()));
  put16(out, state::kLastPc, m.last_pc);
  for (int p = 0; p < 4; ++p) {
    out[state::kPins + static_cast<std::size_t>(p)] = static_cast<char>(sim::port_pins(m, p));
    out[state::kDrive + static_cast<std::size_t>(p)] = static_cast<char>(session.drive[static_cast<std::size_t>(p)]);
  }
  std::memcpy(out.data() + state::kIram, m.iram.data(), 256);
  for (int i = 0; i < 128; ++i) out[state::kSfr + static_cast<std::size_t>(i)] = static_cast<char>(sim::read_sfr(m, static_cast<uint8_t>(0x80 + i)));
  return out;
}

std::string sfr_names(sim::Chip chip) {
  std::string out;
  for (const auto& sfr : sim::sfr_table(chip)) out += std::string(sfr.name) + ' ' + std::to_string(sfr.address) + '\n';
  return out;
}

}  // namespace kasm51::web
