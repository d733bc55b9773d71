// The history as stretches between checkpoints, the newest last; a
// stretch is run again, recorded, when a step back first reaches into it.
#include "sim/history.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace kasm51::sim {

namespace {

constexpr std::size_t kSmallest = std::size_t{1} << 16;

}  // namespace

History::History(std::size_t capacity, uint64_t every)
    : capacity_(std::max(capacity, kSmallest)), every_(std::max<uint64_t>(every, 1)) {}

void History::clear() {
  stretches_.clear();
  bytes_ = log_counted_ = 0;
}

bool History::recording() const { return !stretches_.empty() && stretches_.back().live; }

void History::record(const Machine& m) {
  if (recording()) stretches_.back().log->record(m);
}

void History::stepped(const Machine& m) { stepped_ = Mark{m.instructions, m.cycles, UndoLog::fields_of(m)}; }

uint64_t History::room(const Machine& m) const {
  if (stretches_.empty()) return 0;
  const Stretch& s = stretches_.back();
  if (s.live || s.log) return 0;
  const uint64_t ran = m.instructions - s.instructions;
  return ran >= every_ ? 1 : every_ - ran;
}

void History::begin(Machine& m, bool replayable, bool code) {
  account();  // the stretch before as it ends
  log_counted_ = 0;
  Stretch s;
  s.instructions = m.instructions;
  s.cycles = m.cycles;
  s.fields = UndoLog::fields_of(m);
  s.iram = m.iram;
  s.sfr = m.sfr;
  s.pin_drive = m.pin_drive;
  s.pace = m.serial_pace;
  s.gap = m.serial_gap;
  s.serial_in = m.serial_in;
  s.bytes = sizeof(Stretch) + s.serial_in.size() * sizeof(uint16_t);
  // External RAM and code memory shared with the stretch before while
  // they are as it kept them.
  const Stretch* before = stretches_.empty() ? nullptr : &stretches_.back();
  if (before && std::memcmp(before->xram->data(), m.xram.data(), m.xram.size()) == 0) {
    s.xram = before->xram;
  } else {
    s.xram = std::make_shared<const Memory64K<0x00>>(m.xram);
    s.bytes += sizeof(Memory64K<0x00>);
  }
  if (before && !code) {
    s.code = before->code;
  } else {
    s.code = std::make_shared<const Memory64K<0xFF>>(m.code);
    s.bytes += sizeof(Memory64K<0xFF>);
  }
  if (!replayable) {
    s.live = true;
    s.log.emplace(capacity_);
    s.log->sync(m);
  }
  bytes_ += s.bytes;
  stretches_.push_back(std::move(s));
  account();
}

void History::account() {
  if (stretches_.empty() || !stretches_.back().log) return;
  Stretch& top = stretches_.back();
  const std::size_t held = top.log->held();
  bytes_ += held - log_counted_;
  top.bytes += held - log_counted_;
  log_counted_ = held;
}

void History::pop_back() {
  bytes_ -= stretches_.back().bytes;
  stretches_.pop_back();
  // The stretch now newest has its log counted whole already.
  log_counted_ = !stretches_.empty() && stretches_.back().log ? stretches_.back().log->held() : 0;
}

void History::sync(Machine& m, bool outside, bool code, bool replayable, bool changes, bool running) {
  machine_.m = &m;
  if (stretches_.empty()) {
    begin(m, replayable, true);
  } else if (Stretch& top = stretches_.back(); top.log) {
    // Recorded as it ran, or run again and stepped back into: what
    // changed since its last record is recorded, to go back with the
    // instruction before; a run that can be run again starts a stretch.
    top.log->sync(m, outside);
    if (running && (!top.live || replayable)) {
      top.live = false;
      begin(m, replayable, code);
    }
  } else if (m.instructions == top.instructions && m.cycles == top.cycles && (outside || !replayable)) {
    // Nothing ran since its start: the start taken again (it goes back
    // with the instruction before, in the stretch before).
    const bool changed = code || top.code.use_count() == 1;
    pop_back();
    begin(m, replayable, changed);
  } else if (outside || !replayable || m.instructions - top.instructions >= every_) {
    begin(m, replayable, code);
  } else {
    // Where a run starts, the machine's fields, unless a run again will
    // find them so: as the last mark, or as a step left them.
    Mark here{m.instructions, m.cycles, UndoLog::fields_of(m)};
    auto same = [&here](const Mark& k) {
      return k.instructions == here.instructions && k.cycles == here.cycles && k.fields == here.fields;
    };
    if (!(stepped_ && same(*stepped_)) && !(!top.marks.empty() && same(top.marks.back()))) {
      top.marks.push_back(here);
      top.bytes += sizeof(Mark);
      bytes_ += sizeof(Mark);
    }
  }
  stepped_.reset();
  m.record_changes = changes || recording();
  trim();
}

void History::rerun(Stretch& s, Machine& m) {
  // The machine now, to come back to once the stretch has run again.
  const uint64_t end_instructions = m.instructions, end_cycles = m.cycles;
  const UndoLog::Fields fields = UndoLog::fields_of(m);
  const std::array<uint8_t, 256> iram = m.iram;
  const std::array<uint8_t, 128> sfr = m.sfr;
  const std::array<uint8_t, 4> pins = m.pin_drive;
  const SerialPace pace = m.serial_pace;
  const uint32_t gap = m.serial_gap;
  SerialSource* const source = m.serial_source;
  const bool changes = m.record_changes;
  auto xram = std::make_unique<Memory64K<0x00>>(m.xram);
  std::unique_ptr<Memory64K<0xFF>> code;
  if (std::memcmp(s.code->data(), m.code.data(), m.code.size()) != 0) {
    code = std::make_unique<Memory64K<0xFF>>(m.code);
    m.code = *s.code;
  }
  std::string out = std::move(m.serial_out);
  m.serial_out.clear();
  std::vector<uint16_t> in = std::move(m.serial_in);
  m.serial_in = s.serial_in;

  // The stretch's start, as the run found it.
  m.iram = s.iram;
  m.sfr = s.sfr;
  UndoLog::set_fields(s.fields, m);
  m.xram = *s.xram;
  m.pin_drive = s.pin_drive;
  m.serial_pace = s.pace;
  m.serial_gap = s.gap;
  m.serial_source = nullptr;
  m.record_changes = true;
  s.log.emplace(capacity_);
  s.log->sync(m);
  UndoLog& log = *s.log;
  const std::function<void(const Machine&)> record = [&log, &s](const Machine& after) {
    log.record(after);
    if (s.taken == ~uint64_t{0} && after.serial_in.empty() && !s.serial_in.empty()) s.taken = after.cycles;
  };
  auto run_to = [&](uint64_t instructions, uint64_t cycles) {
    if (m.instructions >= instructions && m.cycles >= cycles) return;
    RunLimits limits;
    // (No instruction left: an idle spell to its end, which no instruction follows.)
    limits.max_instructions = instructions > m.instructions ? instructions - m.instructions : 1;
    limits.max_cycles = cycles > m.cycles ? cycles - m.cycles : 0;
    run(m, limits, record);
  };
  for (const Mark& mark : s.marks) {
    run_to(mark.instructions, mark.cycles);
    UndoLog::set_fields(mark.fields, m);
    log.sync(m, false);
  }
  run_to(end_instructions, end_cycles);

  // Back to the machine now: what differs from the run again (a stop, a
  // write from outside) is recorded, to go back with the instruction before.
  m.iram = iram;
  m.sfr = sfr;
  UndoLog::set_fields(fields, m);
  m.xram = *xram;
  if (code) m.code = *code;
  m.serial_out = std::move(out);
  m.serial_in = std::move(in);
  m.pin_drive = pins;
  m.serial_pace = pace;
  m.serial_gap = gap;
  m.serial_source = source;
  m.record_changes = changes;
  log.sync(m, true);
}

bool History::ready(Machine& m) {
  while (!stretches_.empty()) {
    Stretch& top = stretches_.back();
    if (!top.log) {
      log_counted_ = 0;
      rerun(top, m);
      account();
    }
    if (top.log->records() > 0) return true;
    // Taken back to its start (or to where its log's oldest record went).
    const bool lost = top.log->dropped();
    pop_back();
    if (lost) clear();  // the stretches before no longer meet the machine
  }
  return false;
}

bool History::undo(Machine& m, std::vector<Change>* undone) {
  if (!ready(m)) {
    trim();
    return false;
  }
  Stretch& top = stretches_.back();
  top.log->undo(m, undone);
  // The characters for the receiver as they waited then (the undo log
  // keeps only how many were taken).
  if (!top.live) {
    if (m.cycles < top.taken) {
      if (m.serial_in != top.serial_in) m.serial_in = top.serial_in;
    } else {
      m.serial_in.clear();
    }
  }
  // (A stretch recorded as it ran keeps the count alone: never past the
  // characters there are.)
  m.serial_in_next = std::min(m.serial_in_next, m.serial_in.size());
  if (top.log->records() == 0) {
    // At the stretch's start: the newest instruction is the stretch before's.
    const bool lost = top.log->dropped();
    pop_back();
    if (lost) clear();
    if (!ready(m) || !stretches_.back().log->newest(m, m.last.changes)) m.last.changes.clear();
  }
  trim();
  return true;
}

bool History::newest(const Machine& m, std::vector<Change>& changes) const {
  if (stretches_.empty() || !stretches_.back().log) return false;
  return stretches_.back().log->newest(m, changes);
}

std::size_t History::records() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < stretches_.size(); ++i) {
    const Stretch& s = stretches_[i];
    if (s.log) {
      n += s.log->records();
      continue;
    }
    const uint64_t end = i + 1 < stretches_.size() ? stretches_[i + 1].instructions
                         : machine_.m              ? machine_.m->instructions
                                                   : s.instructions;
    n += static_cast<std::size_t>(end > s.instructions ? end - s.instructions : 0);
  }
  return n;
}

void History::trim() {
  account();
  while (bytes_ > capacity_ && stretches_.size() > 1) {
    // The copies the oldest made go on being held while the next shares them.
    Stretch& oldest = stretches_.front();
    Stretch& next = stretches_[1];
    if (next.xram == oldest.xram) next.bytes += sizeof(Memory64K<0x00>), oldest.bytes -= sizeof(Memory64K<0x00>);
    if (next.code == oldest.code) next.bytes += sizeof(Memory64K<0xFF>), oldest.bytes -= sizeof(Memory64K<0xFF>);
    bytes_ -= oldest.bytes;
    stretches_.pop_front();
  }
}

}  // namespace kasm51::sim
