// The page's simulator session over src/sim/.
#include "web_sim.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "isa/instructions.h"
#include "isa/sfr_names.h"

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
  sim::Machine& m = session.machine;
  sim::reset(m, session.chip);
  sim::clear_code(m);
  sim::load(m, session.image.start, session.image.bytes);
  for (int p = 0; p < 4; ++p) sim::set_pin_drive(m, p, session.drive[static_cast<std::size_t>(p)]);
}

std::string take_serial(SimSession& session) {
  std::string taken;
  taken.swap(session.machine.serial_out);
  return taken;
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
  if (m.code.size() != 0x10000) return -1;
  const isa::OperandForm* form = isa::form_of_opcode(m.code[m.pc]);
  if (!form || (form->mnemonic != "acall" && form->mnemonic != "lcall")) return -1;
  return static_cast<uint16_t>(m.pc + form->bytes);
}

sim::Stop run_slice(SimSession& session, const Slice& slice) {
  sim::Machine& m = session.machine;
  const uint64_t start_instructions = m.instructions;
  const uint64_t start_cycles = m.cycles;
  const bool over = slice.return_to >= 0;
  const auto return_to = static_cast<uint16_t>(slice.return_to);
  sim::RunLimits limits;
  limits.breakpoints = slice.breakpoints;
  if (over && !is_breakpoint(limits.breakpoints, return_to)) limits.breakpoints.push_back(return_to);

  // At the call's return address in a deeper call of the same routine
  // (SP higher), and no breakpoint of the user's there: Step over goes on.
  auto deeper = [&] {
    return over && m.pc == return_to && m.sfr[sim::sfr::kSp - 0x80] != slice.return_sp &&
           !is_breakpoint(slice.breakpoints, m.pc);
  };
  // A slice that goes on with a run stops where the run would have
  // stopped: sim::run leaves a breakpoint at its first instruction.
  if (!slice.leave_breakpoint && is_breakpoint(limits.breakpoints, m.pc) && !deeper()) {
    m.stop = sim::Stop::kBreakpoint;
    m.stop_pc = m.pc;
    return m.stop;
  }
  for (;;) {
    const uint64_t ran = m.instructions - start_instructions;
    const uint64_t spent = m.cycles - start_cycles;
    limits.max_instructions = slice.max_instructions ? slice.max_instructions - std::min(ran, slice.max_instructions) : 0;
    limits.max_cycles = slice.max_cycles ? slice.max_cycles - std::min(spent, slice.max_cycles) : 0;
    if ((slice.max_instructions && !limits.max_instructions) || (slice.max_cycles && !limits.max_cycles)) {
      // Spent in the middle of stepping over: the slice's own budget.
      m.stop = slice.max_instructions && !limits.max_instructions ? sim::Stop::kSteps : sim::Stop::kCycles;
      m.stop_pc = m.pc;
      return m.stop;
    }
    const sim::Stop stop = sim::run(m, limits);
    // On from a deeper call's return, as sim::run leaves the breakpoint
    // it starts on.
    if (stop == sim::Stop::kBreakpoint && deeper()) continue;
    return stop;
  }
}

std::string state_bytes(const SimSession& session) {
  const sim::Machine& m = session.machine;
  std::string out(state::kSize, '\0');
  put16(out, state::kPc, m.pc);
  out[state::kStop] = static_cast<char>(m.stop);
  out[state::kChip] = static_cast<char>(session.chip == sim::Chip::k8052 ? 1 : 0);
  put32(out, state::kSerialOut, static_cast<uint32_t>(m.serial_sent));
  put64(out, state::kCycles, m.cycles);
  put64(out, state::kInstructions, m.instructions);
  put32(out, state::kSerialIn, static_cast<uint32_t>(m.serial_in.size() - std::min(m.serial_in_next, m.serial_in.size())));
  put16(out, state::kLastPc, m.last.address);
  for (int p = 0; p < 4; ++p) {
    out[state::kPins + static_cast<std::size_t>(p)] = static_cast<char>(sim::port_pins(m, p));
    out[state::kDrive + static_cast<std::size_t>(p)] = static_cast<char>(session.drive[static_cast<std::size_t>(p)]);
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
