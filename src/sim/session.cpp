// The machine's session: loading, the run in slices, writes from outside.
#include "sim/session.h"

#include <algorithm>
#include <utility>

#include "isa/instructions.h"

namespace kasm51::sim {

namespace {

constexpr uint8_t kPowerDownBit = 0x02;  // PCON.PD

// The smaller of two limits, 0 meaning none.
uint64_t tighter(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

}  // namespace

std::optional<uint16_t> call_return(const Machine& m) {
  const isa::OperandForm* form = isa::form_of_opcode(m.code[m.pc]);
  if (!form || (form->mnemonic != "acall" && form->mnemonic != "lcall")) return std::nullopt;
  return static_cast<uint16_t>(m.pc + form->bytes);
}

Session::Session() {
  sim::reset(m_, chip_);
}

void Session::load(std::span<const hex::HexSegment> image, Chip chip) {
  chip_ = chip;
  image_.assign(image.begin(), image.end());
  reset();
}

void Session::reset() {
  if (log_) log_->clear();
  sim::reset(m_, chip_);
  m_.record_changes = changes_;
  clear_code(m_);
  for (const hex::HexSegment& s : image_) sim::load(m_, s.address, s.bytes);
  active_ = running_ = false;
  attach(nullptr);
}

void Session::attach(Outside* outside) {
  outside_ = outside;
  outside_written_ = true;
  pulled_ = {0xFF, 0xFF, 0xFF, 0xFF};  // the next run asks it afresh
  for (int p = 0; p < 4; ++p) set_pin_drive(m_, p, drive_[static_cast<std::size_t>(p)]);
}

bool Session::drive_pins(const std::array<uint8_t, 4>& pulled) {
  if (pulled == pulled_) return false;
  pulled_ = pulled;
  bool changed = false;
  for (int p = 0; p < 4; ++p) {
    const auto i = static_cast<std::size_t>(p);
    const auto d = static_cast<uint8_t>(drive_[i] & pulled[i]);
    if (m_.pin_drive[i] != d) {
      set_pin_drive(m_, p, d);
      changed = true;
    }
  }
  return changed;
}

bool Session::is_breakpoint(uint16_t pc) const {
  return std::find(breaks_.begin(), breaks_.end(), pc) != breaks_.end();
}

bool Session::is_users(uint16_t pc) const {
  return std::find(run_.breakpoints.begin(), run_.breakpoints.end(), pc) != run_.breakpoints.end();
}

void Session::begin(RunRequest request) {
  run_ = std::move(request);
  active_ = true;
  running_ = false;
  start_instructions_ = m_.instructions;
  start_cycles_ = m_.cycles;
  pass_ = m_.pc;
  return_.reset();
  if (run_.over) {
    return_ = call_return(m_);
    if (return_)
      return_sp_ = m_.sfr[sfr::kSp - 0x80];
    else
      run_.steps = 1;  // no call: one step
  }
  set_breakpoints(std::move(run_.breakpoints));
}

Stop Session::run(RunRequest request) {
  begin(std::move(request));
  return resume();
}

void Session::set_breakpoints(std::vector<uint16_t> breakpoints) {
  run_.breakpoints = std::move(breakpoints);
  breaks_ = run_.breakpoints;
  if (return_ && !is_users(*return_)) breaks_.push_back(*return_);
}

Stop Session::resume(const Slice& slice) {
  running_ = false;
  if (!active_) return m_.stop;
  const uint64_t slice_instructions = m_.instructions, slice_cycles = m_.cycles;
  // With the history kept, a run that cannot be run again is recorded as
  // it runs (each sim::run below starts with the history's look).
  std::function<void(const Machine&)> on_step = run_.on_step;
  const std::function<void(const Machine&)> recorded = [this](const Machine& m) {
    log_->record(m);
    if (run_.on_step) run_.on_step(m);
  };
  RunLimits limits;
  if (run_.pause_cycles && run_.pause) {
    limits.pause_cycles = run_.pause_cycles;
    limits.pause = [this](Machine&) { run_.pause(*this); };
  }
  // At the call's return address in a deeper call of the same routine
  // (SP not as at the start) and no breakpoint of the caller's there:
  // Step over goes on.
  auto deeper = [&] {
    return return_ && m_.pc == *return_ && m_.sfr[sfr::kSp - 0x80] != return_sp_ && !is_users(m_.pc);
  };
  for (;;) {
    const uint64_t ran = m_.instructions - start_instructions_, spent = m_.cycles - start_cycles_;
    if ((run_.steps && ran >= run_.steps) || (run_.cycles && spent >= run_.cycles)) return m_.stop;
    const uint64_t slice_ran = m_.instructions - slice_instructions, slice_spent = m_.cycles - slice_cycles;
    if ((slice.instructions && slice_ran >= slice.instructions) || (slice.cycles && slice_spent >= slice.cycles)) {
      // Spent while Step over went on past a deeper return.
      m_.stop = slice.instructions && slice_ran >= slice.instructions ? Stop::kSteps : Stop::kCycles;
      m_.stop_pc = m_.pc;
      running_ = true;
      return m_.stop;
    }
    limits.max_instructions =
        tighter(run_.steps ? run_.steps - ran : 0, slice.instructions ? slice.instructions - slice_ran : 0);
    limits.max_cycles = tighter(run_.cycles ? run_.cycles - spent : 0, slice.cycles ? slice.cycles - slice_spent : 0);
    const bool passing = pass_ && *pass_ == m_.pc;
    const bool powered_down = (m_.sfr[sfr::kPcon - 0x80] & kPowerDownBit) != 0;
    if (!passing && !powered_down && !m_.idle && is_breakpoint(m_.pc)) {
      // The run in one piece would stop here: sim::run passes the
      // breakpoint its call starts on, so the slice stops by itself.
      if (deeper()) {
        pass_ = m_.pc;
        continue;
      }
      m_.stop = Stop::kBreakpoint;
      m_.stop_pc = m_.pc;
      pass_ = m_.pc;
      return m_.stop;
    }
    limits.breakpoints = breaks_;
    if (log_) {
      // A checkpoint falls due after so many instructions.
      sync_history();
      limits.max_instructions = tighter(limits.max_instructions, log_->room(m_));
      on_step = log_->recording() ? recorded : run_.on_step;
    }
    Stop why;
    if (outside_) {
      // An idle spell ends at the outside's next event at the latest, so
      // that an interrupt it raises (a button pressed) is seen.
      const uint64_t next = outside_->next_event();
      if (m_.idle && next > m_.cycles && next != UINT64_MAX) limits.max_cycles = tighter(limits.max_cycles, next - m_.cycles);
      // The part outside sees each instruction that it can see, and the
      // pins carry its drive before the next one reads them.
      drive_pins(outside_->start(m_));
      limits.outside = [this](Machine&, uint64_t began) {
        moved_ = drive_pins(outside_->stepped(m_, began));
        moved_at_ = m_.instructions;
        return outside_->next_event();
      };
      limits.outside_at = outside_->next_event();
      if (on_step || m_.record_changes || every_instruction_) {
        // Instruction by instruction; an idle spell still ends at the
        // outside's next event (sim::run asks it through limits.outside).
        uint64_t began = m_.cycles;
        why = sim::run(m_, limits, [&](const Machine&) {
          moved_ = drive_pins(outside_->stepped(m_, began));
          moved_at_ = m_.instructions;
          began = m_.cycles;
          if (on_step) on_step(m_);
        });
      } else {
        why = sim::run(m_, limits);
      }
      outside_->stopped(m_);
    } else {
      why = sim::run(m_, limits, on_step);
    }
    pass_.reset();
    const uint64_t now_ran = m_.instructions - start_instructions_, now_spent = m_.cycles - start_cycles_;
    switch (why) {
      case Stop::kBreakpoint:
        pass_ = m_.pc;
        if (deeper()) continue;
        return why;
      case Stop::kSteps:
        if (run_.steps && now_ran >= run_.steps) return why;
        if (slice.instructions && m_.instructions - slice_instructions >= slice.instructions) {
          running_ = true;
          return why;
        }
        continue;  // sim::run's own bound of 2^32 instructions, or the history's checkpoint
      case Stop::kCycles:
        if (run_.cycles && now_spent >= run_.cycles) return why;
        if (slice.cycles && m_.cycles - slice_cycles >= slice.cycles) {
          running_ = true;
          return why;
        }
        continue;
      case Stop::kHalt:
        // A jump to itself that no interrupt can leave with the pins as
        // they are; but the outside may still change them (a button
        // pressed later): with interrupts on, the loop goes on until then.
        // (The halt was judged on the pins before the last instruction's
        // end: when the outside changed them there, it is judged again.)
        if (outside_ && (m_.sfr[sfr::kIe - 0x80] & 0x80) &&
            ((moved_ && moved_at_ == m_.instructions) || outside_->next_event() != UINT64_MAX))
          continue;
        pass_ = m_.pc;
        return why;
      case Stop::kIdle:
        // Idle that no interrupt can end with the pins as they are; but the
        // outside may still change them (a button pressed later, a pin
        // driven at its cycle): the machine idles on until its next event,
        // within the run's limits, and the outside changes the pins there.
        if (outside_) {
          uint64_t until = outside_->next_event();
          if (until != UINT64_MAX && until > m_.cycles) {
            if (run_.cycles) until = std::min(until, start_cycles_ + run_.cycles);
            if (slice.cycles) until = std::min(until, slice_cycles + slice.cycles);
            sim::idle_until(m_, until);
            m_.stop = Stop::kCycles;
            m_.stop_pc = m_.pc;
            continue;
          }
        }
        pass_ = m_.pc;
        return why;
      default:
        pass_ = m_.pc;
        return why;
    }
  }
}

Stop Session::step() {
  active_ = running_ = false;
  if (!log_ && !outside_) return sim::step(m_);
  // With the history kept, a step tells its changes (state().last.changes),
  // as the history's own record of it would.
  if (log_) {
    sync_history();
    m_.record_changes = true;
  }
  const uint64_t began = m_.cycles;
  if (outside_) drive_pins(outside_->start(m_));
  const Stop why = sim::step(m_);
  if (outside_) {
    drive_pins(outside_->stepped(m_, began));
    outside_->stopped(m_);
  }
  if (log_) {
    log_->record(m_);  // while it records
    log_->stepped(m_);
    m_.record_changes = changes_ || log_->recording();
  }
  return why;
}

void Session::touched() {
  active_ = running_ = false;
  outside_written_ = true;
  // The next run looks at the pins, the timers and the serial port afresh.
  set_pin_drive(m_, 0, static_cast<uint8_t>(drive_[0] & pulled_[0]));
}

void Session::set_pc(uint16_t pc) {
  m_.pc = pc;
  touched();
}

void Session::write(Space space, uint16_t address, uint8_t value) {
  switch (space) {
    case Space::kIram:
      if (address < (chip_ == Chip::k8052 ? 0x100 : 0x80)) m_.iram[address] = value;
      break;
    case Space::kSfr:
      if (address >= 0x80 && address <= 0xFF) m_.sfr[address - 0x80u] = value;
      break;
    case Space::kXram: m_.xram[address] = value; break;
  }
  touched();
}

void Session::write_code(uint16_t address, uint8_t value) {
  sim::load(m_, address, std::span<const uint8_t>(&value, 1));
  code_written_ = true;
  touched();
}

void Session::drive_port(int port, uint8_t drive, uint8_t mask) {
  if (port < 0 || port > 3) return;
  uint8_t& d = drive_[static_cast<std::size_t>(port)];
  d = static_cast<uint8_t>((d & ~mask) | (drive & mask));
  set_pin_drive(m_, port, static_cast<uint8_t>(d & pulled_[static_cast<std::size_t>(port)]));
  outside_written_ = true;
}

void Session::feed_serial(std::span<const uint8_t> bytes) {
  sim::feed_serial(m_, bytes);
  outside_written_ = true;
}

void Session::set_serial_line(SerialPace pace, uint32_t gap, SerialSource* source) {
  outside_written_ = true;
  m_.serial_pace = pace;
  m_.serial_gap = gap;
  m_.serial_source = source;
}

std::string Session::take_serial() {
  std::string taken;
  taken.swap(m_.serial_out);
  return taken;
}

void Session::record_changes(bool on) {
  changes_ = on;
  m_.record_changes = on || (log_ && log_->recording());
}

void Session::keep_history(bool on, std::size_t capacity, uint64_t every) {
  if (on)
    log_.emplace(capacity, every);
  else
    log_.reset();
  m_.record_changes = changes_;
}

void Session::sync_history(bool running) {
  log_->sync(m_, outside_written_, code_written_, !outside_ && !m_.serial_source, changes_, running);
  outside_written_ = code_written_ = false;
}

bool Session::step_back(std::vector<Change>* undone) {
  active_ = running_ = false;
  if (!log_) return false;
  sync_history(false);
  return log_->undo(m_, undone);
}

BackStop Session::run_back(const BackRequest& request) {
  active_ = running_ = false;
  if (!log_) return BackStop::kOldest;
  sync_history(false);
  std::vector<Change> newest;
  for (uint64_t n = 0; request.steps == 0 || n < request.steps; ++n) {
    if (!log_->undo(m_)) return BackStop::kOldest;
    if (std::find(request.breakpoints.begin(), request.breakpoints.end(), m_.pc) != request.breakpoints.end())
      return BackStop::kBreakpoint;
    if (request.watch && log_->newest(m_, newest) && request.watch(newest)) return BackStop::kWatch;
  }
  return BackStop::kSteps;
}

}  // namespace kasm51::sim
