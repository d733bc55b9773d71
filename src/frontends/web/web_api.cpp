// The page's entry points into the library: a small C interface that the
// WebAssembly module exports. JavaScript copies its bytes in with
// kasm51_buffer, runs kasm51_assemble, reads each part of the result out of
// the module's memory by its pointer and size, then frees the result.
//
// The parts are numbered here and nowhere else: kasm51_parts names them
// (and the fields of their tables), and the page's worker reads every part
// by those names.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lang/code_actions.h"
#include "lang/document.h"
#include "lang/hover.h"
#include "lang/language.h"
#include "web_exercise.h"
#include "web_analyzer.h"
#include "web_board.h"
#include "web_run.h"
#include "web_sim.h"

namespace {

// The parts of a result, by number.
enum Part : int {
  kConsole,
  kListing,
  kObject,
  kErrors,
  kIntelHex,
  kBinary,
  kHexFault,
  kRecords,
  kDiagnostics,
  kSymbols,
  kUndefined,
  kCells,
  kMemory,
  kImage,
  kMarks,
  kMarkMessages,
  kExplanations,
  kNames,
  kPrinter,
  kHover,
  kFixes,
  kPartCount
};

// What each part holds, in the order of Part: its name, and how the page
// reads it: "bytes", "text", or "ints:" and the names of the int32 fields
// of each row. "asked" parts are made only when the page asks for them.
constexpr std::string_view kPartNames[] = {
    "console bytes",
    "listing bytes",
    "object bytes",
    "errors bytes",
    "intelHex bytes",
    "binary bytes",
    "hexFault text",
    "records ints:lineNumber,sourceLine,listingLine,address,length,bytes",
    "diagnostics ints:lineNumber,sourceLine,code,pass",
    "symbols text",    // NAME TAB value TAB 1|0 (label) LF, in report order
    "undefined text",  // NAME LF each
    "cells bytes",     // 65536: what each address holds (web_run.h Cell)
    "memory bytes",    // 65536: the code memory
    "image ints:start,end",
    "marks ints:line,from,toLine,to,severity,code,kasm51Line,explanation",
    "markMessages text",  // one LF-ended line for each mark
    "explanations text",  // the marks' explanations, each once, each ended by RS (1Eh)
    "names asked",  // NAME TAB kind TAB value TAB definition TAB uses LF; a place is line,from,to; uses ; apart
    "printer asked",
    "hover asked",
    "fixes asked",  // each fix: its title, then each edit's range (line,char,line,char) and text, US (1Fh) apart, ended by RS (1Eh)
};
static_assert(std::size(kPartNames) == kPartCount);

struct Result {
  int status = 0;
  std::string parts[kPartCount];
  std::string source;  // the text assembled
  // The language server's view of the source, for the marks, the names
  // and the hovers; made when first needed.
  std::unique_ptr<kasm51::lang::Document> document;

  kasm51::lang::Document& doc() {
    if (!document) document = std::make_unique<kasm51::lang::Document>(source, kasm51::lang::Encoding::kUtf16);
    return *document;
  }
};

// A table of 32-bit integers as the bytes JavaScript reads it.
void put_ints(std::string& out, const std::vector<int32_t>& values) {
  out.assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(int32_t));
}

void put_place(std::string& out, const kasm51::web::Place& p) {
  out += std::to_string(p.line) + ',' + std::to_string(p.from) + ',' + std::to_string(p.to);
}

void put_marks(Result& r) {
  std::vector<int32_t> table;
  std::string& messages = r.parts[kMarkMessages];
  std::unordered_map<std::string, int32_t> explained;  // each explanation sent once
  for (const kasm51::web::MarkInfo& m : kasm51::web::marks(r.doc())) {
    auto [it, added] = explained.emplace(m.explanation, static_cast<int32_t>(explained.size()));
    if (added) (r.parts[kExplanations] += m.explanation) += '\x1e';
    table.insert(table.end(), {m.place.line, m.place.from, m.to_line, m.place.to, m.severity, m.code, m.kasm51_line,
                               it->second});
    messages += m.message;
    messages += '\n';
  }
  put_ints(r.parts[kMarks], table);
}

void put_names(Result& r) {
  std::string& out = r.parts[kNames];
  for (const kasm51::web::NameInfo& n : kasm51::web::names(r.doc())) {
    out += n.name + '\t' + n.kind + '\t' + std::to_string(n.value) + '\t';
    put_place(out, n.definition);
    out += '\t';
    for (std::size_t i = 0; i < n.uses.size(); ++i) {
      if (i) out += ';';
      put_place(out, n.uses[i]);
    }
    out += '\n';
  }
}

std::string joined_part_names() {
  std::string out;
  for (std::string_view name : kPartNames) {
    out += name;
    out += '\n';
  }
  return out;
}

// A session of the simulator; what a call gives as text or bytes stays in
// it until its next call of the kind.
struct SimHandle {
  kasm51::web::SimSession session;
  kasm51::web::PageBoard board;  // the parts on its pins (web_board.h)
  std::string text;   // a message, the stop's text or the SFR names
  std::string state;  // the state bytes
  std::string taken;  // the serial output taken last (kasm51_sim_serial_take)
  kasm51::web::PinRecorder analyzer;  // the logic analyzer's recording (web_analyzer.h)
  std::string pins;                   // its window or VCD text, asked last
};

kasm51::board::BoardLink* board_link(SimHandle* h) { return kasm51::web::board_link(h->board); }
void attach_pins(SimHandle* h) { kasm51::web::attach_pins(h->session, h->board, h->analyzer); }

}  // namespace

extern "C" {

// The parts of a result, one LF-ended line each, in the order of their
// numbers (see kPartNames).
EMSCRIPTEN_KEEPALIVE const char* kasm51_parts() {
  static const std::string names = joined_part_names();
  return names.c_str();
}

// The language as the page's editor highlights and edits it (lang/language.h
// language_text): the words of each kind and the rules of numbers, names,
// labels, comments and blanks, "key TAB value" lines. The page's build
// asks for it once and bundles it (web/build.mjs); a worker may ask too.
EMSCRIPTEN_KEEPALIVE const char* kasm51_language() {
  static const std::string text = kasm51::lang::language_text();
  return text.c_str();
}

// A buffer of `size` bytes in the module's memory for the caller to fill.
EMSCRIPTEN_KEEPALIVE char* kasm51_buffer(std::size_t size) {
  return static_cast<char*>(std::malloc(size ? size : 1));
}

EMSCRIPTEN_KEEPALIVE void kasm51_buffer_free(char* buffer) { std::free(buffer); }

// Assembles the `size` bytes at `source` (chip 1: for the 8052); the
// result stays until kasm51_free.
EMSCRIPTEN_KEEPALIVE Result* kasm51_assemble(const char* source, std::size_t size, int chip) {
  kasm51::web::WebRun run = kasm51::web::assemble(std::string_view(source, size), chip == 1);
  auto* r = new Result;
  r->status = run.status;
  r->parts[kConsole] = std::move(run.console);
  r->parts[kListing] = std::move(run.listing);
  r->parts[kObject] = std::move(run.object);
  r->parts[kErrors] = std::move(run.errors);
  r->parts[kIntelHex] = std::move(run.intel_hex);
  r->parts[kBinary] = std::move(run.binary);
  r->parts[kHexFault] = std::move(run.hex_fault);
  std::vector<int32_t> table;
  table.reserve(run.records.size() * 6);
  for (const auto& rec : run.records)
    table.insert(table.end(), {rec.line_number, rec.source_line, rec.listing_line, int32_t{rec.address},
                               int32_t{rec.length}, int32_t{rec.bytes}});
  put_ints(r->parts[kRecords], table);
  table.clear();
  for (const auto& e : run.diagnostics)
    table.insert(table.end(), {e.line_number, e.source_line, int32_t{e.code}, int32_t{e.pass}});
  put_ints(r->parts[kDiagnostics], table);
  for (const auto& sym : run.symbols)
    r->parts[kSymbols] += sym.name + '\t' + std::to_string(sym.value) + '\t' + (sym.label ? "1" : "0") + '\n';
  for (const auto& name : run.undefined) r->parts[kUndefined] += name + '\n';
  r->parts[kCells].assign(run.cells.begin(), run.cells.end());
  r->parts[kMemory].assign(run.memory.begin(), run.memory.end());
  put_ints(r->parts[kImage], std::vector<int32_t>{run.image_start, run.image_end});

  r->source.assign(source, size);
  // A run without errors, undefined names or a missing END has no marks:
  // the document is not assembled again for them.
  if (kasm51::web::has_marks(run, r->source)) put_marks(*r);
  return r;
}

EMSCRIPTEN_KEEPALIVE int kasm51_status(const Result* r) { return r->status; }

// Every name of the result's source with its places, into part kNames,
// made when first asked for.
EMSCRIPTEN_KEEPALIVE void kasm51_make_names(Result* r) {
  if (r->parts[kNames].empty()) put_names(*r);
}

// The printer copy of the result's listing, made when first asked for.
EMSCRIPTEN_KEEPALIVE void kasm51_make_printer_copy(Result* r) {
  if (r->parts[kPrinter].empty()) r->parts[kPrinter] = kasm51::web::printer_copy(r->parts[kListing]);
}

// What a hover at `line` and `column` (from 0; the column in UTF-16 code
// units, as the page's editor counts) of the result's source shows, as
// Markdown, into part kHover; empty where there is nothing to say.
EMSCRIPTEN_KEEPALIVE void kasm51_hover(Result* r, int line, int column) {
  r->parts[kHover].clear();
  if (line < 0 || column < 0) return;
  const kasm51::lang::Position at{static_cast<uint32_t>(line), static_cast<uint32_t>(column)};
  if (auto hover = kasm51::lang::hover_at(r->doc(), at)) r->parts[kHover] = std::move(hover->markdown);
}

// The fixes of the errors on `line` (from 0) of the result's source, as the
// language server offers them, into part kFixes; the places in UTF-16 code
// units, as the page's editor counts. A fix whose texts hold a separator
// is left out.
EMSCRIPTEN_KEEPALIVE void kasm51_fixes(Result* r, int line) {
  std::string& out = r->parts[kFixes];
  out.clear();
  if (line < 0) return;
  const kasm51::lang::Position at{static_cast<uint32_t>(line), 0};
  for (const kasm51::lang::CodeAction& a : kasm51::lang::code_actions(r->doc(), {at, at})) {
    std::string fix = a.title;
    for (const kasm51::lang::TextEdit& e : a.edits) {
      fix += '\x1f' + std::to_string(e.range.start.line) + ',' + std::to_string(e.range.start.character) + ',' +
             std::to_string(e.range.end.line) + ',' + std::to_string(e.range.end.character) + '\x1f' + e.text;
    }
    if (fix.find('\x1e') != std::string::npos || a.title.find('\x1f') != std::string::npos) continue;
    bool clean = true;
    for (const kasm51::lang::TextEdit& e : a.edits) clean = clean && e.text.find('\x1f') == std::string::npos;
    if (clean) (out += fix) += '\x1e';
  }
}

EMSCRIPTEN_KEEPALIVE const char* kasm51_part(const Result* r, int part) {
  return part >= 0 && part < kPartCount ? r->parts[part].data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::size_t kasm51_part_size(const Result* r, int part) {
  return part >= 0 && part < kPartCount ? r->parts[part].size() : 0;
}

EMSCRIPTEN_KEEPALIVE void kasm51_free(Result* r) { delete r; }

// ---- the simulator (web_sim.h) ----------------------------------------------

EMSCRIPTEN_KEEPALIVE SimHandle* kasm51_sim_new() { return new SimHandle; }
EMSCRIPTEN_KEEPALIVE void kasm51_sim_free(SimHandle* h) { delete h; }

// Loads an object file's text (chip 1: the 8052); 0 when it is refused,
// with the reason in the session's text.
EMSCRIPTEN_KEEPALIVE int kasm51_sim_load(SimHandle* h, const char* object, std::size_t size, int chip) {
  h->text = kasm51::web::load_program(h->session, std::string_view(object, size),
                                      chip == 1 ? kasm51::sim::Chip::k8052 : kasm51::sim::Chip::k8051);
  attach_pins(h);
  return h->text.empty() ? 1 : 0;
}

// window.kasm51.simulate: the `size` bytes at `source` assembled, the
// options ("NAME VALUE" lines, tools/sim_command.h
// parse_simulate_options) checked, the run begun; 0 when it cannot start,
// with the reason in the session's text. The worker goes on with
// kasm51_sim_resume.
EMSCRIPTEN_KEEPALIVE int kasm51_sim_simulate(SimHandle* h, const char* source, std::size_t size, const char* options,
                                             std::size_t options_size) {
  h->text = kasm51::web::start_simulation(h->session, std::string_view(source, size),
                                          std::string_view(options, options_size));
  return h->text.empty() ? 1 : 0;
}

// The program's names for its expressions: the page's symbols, "NAME
// TAB VALUE TAB 1|0" lines (web_sim.h set_names).
EMSCRIPTEN_KEEPALIVE void kasm51_sim_names(SimHandle* h, const char* symbols, std::size_t size) {
  kasm51::web::set_names(h->session, std::string_view(symbols, size));
}

// An expression over the machine and the program's names (web_sim.h
// evaluate), written to its place when `assign`: 1 and the value in
// decimal in the session's text, or 0 and why.
EMSCRIPTEN_KEEPALIVE int kasm51_sim_evaluate(SimHandle* h, const char* text, std::size_t size, int assign) {
  return kasm51::web::evaluate(h->session, std::string_view(text, size), assign != 0, h->text) ? 1 : 0;
}

// A value typed by hand written to the place named (or, when `place_size`
// is 0, to the internal RAM at `address`): web_sim.h write; 1 and the
// value in the session's text, or 0 and why.
EMSCRIPTEN_KEEPALIVE int kasm51_sim_write(SimHandle* h, const char* place, std::size_t place_size, int address,
                                          const char* value, std::size_t value_size) {
  return kasm51::web::write(h->session, std::string_view(place, place_size), static_cast<uint16_t>(address & 0xFFFF),
                            std::string_view(value, value_size), h->text)
             ? 1
             : 0;
}

// Code memory around `pc` disassembled into the session's text
// (web_sim.h disassembly).
EMSCRIPTEN_KEEPALIVE void kasm51_sim_disassembly(SimHandle* h, int pc, int count) {
  h->text = kasm51::web::disassembly(h->session, static_cast<uint16_t>(pc & 0xFFFF), count);
}

// A request on an exercise (web_exercise.h exercise_request: JSON in,
// JSON out, into the session's text); a test set up goes on `h`'s machine.
EMSCRIPTEN_KEEPALIVE void kasm51_exercise(SimHandle* h, const char* request, std::size_t size) {
  h->text = kasm51::web::exercise_request(std::string_view(request, size), h->session, h->board);
  // A test set up loaded the machine, which detached the pins' parts.
  h->analyzer.attach(h->session.session, board_link(h));
}

EMSCRIPTEN_KEEPALIVE void kasm51_sim_reset(SimHandle* h) {
  h->session.session.reset();
  attach_pins(h);  // the reset detached them
}

EMSCRIPTEN_KEEPALIVE void kasm51_sim_drive(SimHandle* h, int port, int drive) {
  h->session.session.drive_port(port, static_cast<uint8_t>(drive));
  h->analyzer.drive_changed(h->session.session, board_link(h));
}

EMSCRIPTEN_KEEPALIVE void kasm51_sim_feed(SimHandle* h, const uint8_t* bytes, std::size_t size) {
  h->session.session.feed_serial(std::span<const uint8_t>(bytes, size));
}

// A run of the page's program (web_sim.h begin_run): to a breakpoint of
// the `count` at `breakpoints`, or (over) to the return of the call at PC,
// or (steps 1) one instruction.
EMSCRIPTEN_KEEPALIVE void kasm51_sim_begin(SimHandle* h, const uint16_t* breakpoints, std::size_t count, int over,
                                           int steps) {
  kasm51::web::begin_run(h->session, std::vector<uint16_t>(breakpoints, breakpoints + count), over != 0,
                         steps > 0 ? static_cast<uint64_t>(steps) : 0);
}

// The breakpoints of the run under way, changed while it goes on.
EMSCRIPTEN_KEEPALIVE void kasm51_sim_breakpoints(SimHandle* h, const uint16_t* breakpoints, std::size_t count) {
  h->session.session.set_breakpoints(std::vector<uint16_t>(breakpoints, breakpoints + count));
}

// The machine's past for Step back and Run back (web_sim.h keep_history):
// kept while `on`, forgotten when turned off.
EMSCRIPTEN_KEEPALIVE void kasm51_sim_keep_history(SimHandle* h, int on) {
  kasm51::web::keep_history(h->session, on != 0);
}

// The instructions that can be taken back (a double, as the counts are).
EMSCRIPTEN_KEEPALIVE double kasm51_sim_history_left(const SimHandle* h) {
  return static_cast<double>(kasm51::web::history_left(h->session));
}

// The newest instruction taken back: 1, or 0 when nothing is left.
EMSCRIPTEN_KEEPALIVE int kasm51_sim_step_back(SimHandle* h) { return kasm51::web::step_back(h->session) ? 1 : 0; }

// Back to a breakpoint of the `count` at `breakpoints`, the oldest state
// kept, or at most `steps` instructions (0: no limit): the sim::BackStop.
EMSCRIPTEN_KEEPALIVE int kasm51_sim_run_back(SimHandle* h, const uint16_t* breakpoints, std::size_t count, double steps) {
  return static_cast<int>(kasm51::web::run_back(h->session, std::vector<uint16_t>(breakpoints, breakpoints + count),
                                                steps > 0 ? static_cast<uint64_t>(steps) : 0));
}

// On with the run under way for a slice of at most so many instructions
// and cycles (0: no limit; doubles, which hold every count a page runs
// exactly). Returns the sim::Stop, plus 256 while the run goes on (the
// slice was spent).
EMSCRIPTEN_KEEPALIVE int kasm51_sim_resume(SimHandle* h, double max_instructions, double max_cycles) {
  kasm51::sim::Slice slice;
  slice.instructions = max_instructions > 0 ? static_cast<uint64_t>(max_instructions) : 0;
  slice.cycles = max_cycles > 0 ? static_cast<uint64_t>(max_cycles) : 0;
  const kasm51::sim::Stop stop = h->session.session.resume(slice);
  return static_cast<int>(stop) | (h->session.session.running() ? 256 : 0);
}

// The machine cycles since reset, read between slices.
EMSCRIPTEN_KEEPALIVE double kasm51_sim_cycles(const SimHandle* h) {
  return static_cast<double>(h->session.session.state().cycles);
}

// The address behind the ACALL or LCALL at PC, else -1.
EMSCRIPTEN_KEEPALIVE int kasm51_sim_call_return(const SimHandle* h) {
  const auto at = kasm51::sim::call_return(h->session.session.state());
  return at ? *at : -1;
}

// The state bytes (web_sim.h state::kSize of them).
EMSCRIPTEN_KEEPALIVE const char* kasm51_sim_state(SimHandle* h) {
  h->state = kasm51::web::state_bytes(h->session);
  return h->state.data();
}

// The offsets of the state bytes, "NAME OFFSET" lines (web_sim.h).
EMSCRIPTEN_KEEPALIVE const char* kasm51_sim_layout() {
  static const std::string layout = kasm51::web::state_layout();
  return layout.c_str();
}

EMSCRIPTEN_KEEPALIVE void kasm51_sim_message(SimHandle* h) {
  h->text = kasm51::sim::stop_message(h->session.session.state());
}

EMSCRIPTEN_KEEPALIVE void kasm51_sim_sfr_names(SimHandle* h) {
  h->text = kasm51::web::sfr_names(h->session.session.chip());
}

EMSCRIPTEN_KEEPALIVE const char* kasm51_sim_text(const SimHandle* h) { return h->text.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kasm51_sim_text_size(const SimHandle* h) { return h->text.size(); }

EMSCRIPTEN_KEEPALIVE const char* kasm51_sim_serial(const SimHandle* h) {
  return h->session.session.state().serial_out.data();
}
EMSCRIPTEN_KEEPALIVE std::size_t kasm51_sim_serial_size(const SimHandle* h) {
  return h->session.session.state().serial_out.size();
}
// The serial output since the last take, dropped from the machine (the
// page's run); its bytes are at kasm51_sim_serial_taken until the next take.
EMSCRIPTEN_KEEPALIVE std::size_t kasm51_sim_serial_take(SimHandle* h) {
  h->taken = h->session.session.take_serial();
  return h->taken.size();
}
EMSCRIPTEN_KEEPALIVE const char* kasm51_sim_serial_taken(const SimHandle* h) { return h->taken.data(); }

EMSCRIPTEN_KEEPALIVE const uint8_t* kasm51_sim_xram(const SimHandle* h) {
  return h->session.session.state().xram.data();
}

// ---- the logic analyzer (web_analyzer.h) ------------------------------------

}  // extern "C"

namespace {
// A count the page hands over as a double, held to 0..2^53 (NaN: 0), so
// that no value converts out of range.
uint64_t count_of(double v) { return v > 0 ? static_cast<uint64_t>(v < 0x1p53 ? v : 0x1p53) : 0; }
uint32_t pins_of(double v) { return static_cast<uint32_t>(count_of(v) & 0xFFFFFFFFu); }
}  // namespace

extern "C" {

// Recording of the pins on (from the machine's state now, the history
// empty) or off.
EMSCRIPTEN_KEEPALIVE void kasm51_sim_record(SimHandle* h, int on) {
  h->analyzer.record(h->session.session, on != 0, board_link(h));
}

// The changes in cycles [from, to) of the pins chosen (bit 8 * port + bit)
// and the serial line (1 sent, 2 received), merged to at most `most`
// columns: web_analyzer.h window_bytes, at kasm51_sim_pins_data; returns
// their size.
EMSCRIPTEN_KEEPALIVE std::size_t kasm51_sim_pins_window(SimHandle* h, double from, double to, double pins, int serial,
                                                        int most) {
  h->pins = kasm51::web::window_bytes(h->analyzer.history(), count_of(from), count_of(to), pins_of(pins), serial,
                                      most > 0 ? static_cast<std::size_t>(most) : 1);
  return h->pins.size();
}

// The cycle of the nearest change of a chosen signal after (forward) or
// before `cycle`, or -1.
EMSCRIPTEN_KEEPALIVE double kasm51_sim_pins_edge(SimHandle* h, double cycle, double pins, int serial, int forward) {
  return kasm51::web::nearest_change(h->analyzer.history(), count_of(cycle), pins_of(pins), serial, forward != 0);
}

// The VCD file of the recording at a crystal of `clock_hz` (1 kHz to 1 GHz,
// else 12 MHz), as kasm51-sim --vcd writes it, at
// kasm51_sim_pins_data; returns its size.
EMSCRIPTEN_KEEPALIVE std::size_t kasm51_sim_pins_vcd(SimHandle* h, double clock_hz) {
  h->pins = h->analyzer.history().vcd(clock_hz >= 1e3 && clock_hz <= 1e9 ? clock_hz : 12e6);
  return h->pins.size();
}
EMSCRIPTEN_KEEPALIVE const char* kasm51_sim_pins_data(const SimHandle* h) { return h->pins.data(); }
// ---- the board (web_board.h) ------------------------------------------------

// The board on the machine's pins: "default", a board file's text, or
// none (size 0), at a crystal of `clock_hz`; 0 when the file is refused,
// with "LINE: reason" in the session's text.
EMSCRIPTEN_KEEPALIVE int kasm51_board_set(SimHandle* h, const char* text, std::size_t size, double clock_hz) {
  h->text = kasm51::web::set_board(h->session, h->board, std::string_view(text, size), clock_hz);
  h->analyzer.attach(h->session.session, board_link(h));
  return h->text.empty() ? 1 : 0;
}

// The stimulus of the run, an item a line ("5ms:press=5"); 0 when one is
// refused, with why in the session's text.
EMSCRIPTEN_KEEPALIVE int kasm51_board_stimulus(SimHandle* h, const char* lines, std::size_t size) {
  h->text.clear();
  const bool set = kasm51::web::set_stimulus(h->session, h->board, std::string_view(lines, size), h->text);
  h->analyzer.attach(h->session.session, board_link(h));
  return set ? 1 : 0;
}

// A key or a button ("5", "P3.2") pressed (down 1) or released now; 0
// when the board has none such, with why in the session's text.
EMSCRIPTEN_KEEPALIVE int kasm51_board_press(SimHandle* h, const char* key, std::size_t size, int down) {
  h->text.clear();
  return kasm51::web::press_key(h->session, h->board, std::string_view(key, size), down != 0, h->text) ? 1 : 0;
}

// JSON into the session's text: the parts and their pins (what 0), what
// the eye sees now (1), the read-outs of kasm51-sim --dump (2).
EMSCRIPTEN_KEEPALIVE void kasm51_board_json(SimHandle* h, int what) {
  h->text = what == 0   ? kasm51::web::board_parts(h->board)
            : what == 1 ? kasm51::web::board_view(h->board)
                        : kasm51::web::board_readouts(h->board);
}

}  // extern "C"
