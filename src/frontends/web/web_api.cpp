// The page's entry points into the library: a small C interface that the
// WebAssembly module exports. JavaScript copies its bytes in with
// kasm51_buffer, runs kasm51_assemble, reads each part of the result out of
// the module's memory by its pointer and size, then frees the result.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lang/hover.h"
#include "sim/dump.h"
#include "web_run.h"
#include "web_sim.h"

namespace {

// The parts of a result, by number, as web/src/wasm.js names them.
enum Part : int {
  kConsole = 0,
  kListing = 1,
  kObject = 2,
  kErrors = 3,
  kIntelHex = 4,
  kBinary = 5,
  kHexFault = 6,
  kRecords = 7,      // int32 x 6 each: line_number, source_line, listing_line, address, length, bytes
  kDiagnostics = 8,  // int32 x 4 each: line_number, source_line, code, pass
  kSymbols = 9,      // text: NAME TAB value TAB 1|0 (label) LF, in report order
  kUndefined = 10,   // text: NAME LF each
  kCells = 11,       // 65536 bytes: what each address holds (web_run.h Cell)
  kMemory = 12,      // 65536 bytes: the code memory
  kImage = 13,       // int32 x 2: the object file's start and end address
  kPrinter = 14,     // the printer copy of the listing
  kHover = 15,       // the hover text at a position
  kPartCount
};

struct Result {
  int status = 0;
  std::string parts[kPartCount];
  std::string source;  // the text assembled, for the hover's document
  // The language server's view of the source, made at the first hover.
  std::unique_ptr<kasm51::lang::Document> document;
};

// A table of 32-bit integers as the bytes JavaScript reads it.
void put_ints(std::string& out, const std::vector<int32_t>& values) {
  out.assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(int32_t));
}

}  // namespace

extern "C" {

// A buffer of `size` bytes in the module's memory for the caller to fill.
EMSCRIPTEN_KEEPALIVE char* kasm51_buffer(std::size_t size) {
  return static_cast<char*>(std::malloc(size ? size : 1));
}

EMSCRIPTEN_KEEPALIVE void kasm51_buffer_free(char* buffer) { std::free(buffer); }

// Assembles the `size` bytes at `source`; the result stays until
// kasm51_free.
EMSCRIPTEN_KEEPALIVE Result* kasm51_assemble(const char* source, std::size_t size) {
  kasm51::web::WebRun run = kasm51::web::assemble(std::string_view(source, size));
  auto* r = new Result;
  r->status = run.status;
  r->source.assign(source, size);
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
  return r;
}

EMSCRIPTEN_KEEPALIVE int kasm51_status(const Result* r) { return r->status; }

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
  if (!r->document)
    r->document = std::make_unique<kasm51::lang::Document>(r->source, kasm51::lang::Encoding::kUtf16);
  const kasm51::lang::Position at{static_cast<uint32_t>(line), static_cast<uint32_t>(column)};
  if (auto hover = kasm51::lang::hover_at(*r->document, at)) r->parts[kHover] = std::move(hover->markdown);
}

EMSCRIPTEN_KEEPALIVE const char* kasm51_part(const Result* r, int part) {
  return part >= 0 && part < kPartCount ? r->parts[part].data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::size_t kasm51_part_size(const Result* r, int part) {
  return part >= 0 && part < kPartCount ? r->parts[part].size() : 0;
}

EMSCRIPTEN_KEEPALIVE void kasm51_free(Result* r) { delete r; }

// ---- the simulator (web_sim.h) ----------------------------------------------
// A session holds one machine; what a call gives as text or bytes stays in
// the session until its next call of the kind.

struct SimHandle {
  kasm51::web::SimSession session;
  std::string text;   // a message, the stop's text, the SFR names or a dump
  std::string state;  // the state bytes
};

EMSCRIPTEN_KEEPALIVE SimHandle* kasm51_sim_new() { return new SimHandle; }
EMSCRIPTEN_KEEPALIVE void kasm51_sim_free(SimHandle* h) { delete h; }

// Loads an object file's text (chip 1: the 8052); 0 when it is refused,
// with the reason in the session's text.
EMSCRIPTEN_KEEPALIVE int kasm51_sim_load(SimHandle* h, const char* object, std::size_t size, int chip) {
  h->text = kasm51::web::load_program(h->session, std::string_view(object, size),
                                      chip == 1 ? kasm51::sim::Chip::k8052 : kasm51::sim::Chip::k8051);
  return h->text.empty() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void kasm51_sim_reset(SimHandle* h) { kasm51::web::reset_program(h->session); }

EMSCRIPTEN_KEEPALIVE void kasm51_sim_drive(SimHandle* h, int port, int drive) {
  kasm51::web::drive_port(h->session, port, static_cast<uint8_t>(drive));
}

EMSCRIPTEN_KEEPALIVE void kasm51_sim_feed(SimHandle* h, const uint8_t* bytes, std::size_t size) {
  kasm51::sim::feed_serial(h->session.machine, std::span<const uint8_t>(bytes, size));
}

// One slice of a run (web_sim.h Slice); the budgets come as doubles, which
// hold every count a page runs exactly. Returns the sim::Stop.
EMSCRIPTEN_KEEPALIVE int kasm51_sim_run(SimHandle* h, double max_instructions, double max_cycles,
                                        const uint16_t* breakpoints, std::size_t count, int leave,
                                        int return_to, int return_sp) {
  kasm51::web::Slice slice;
  slice.max_instructions = max_instructions > 0 ? static_cast<uint64_t>(max_instructions) : 0;
  slice.max_cycles = max_cycles > 0 ? static_cast<uint64_t>(max_cycles) : 0;
  slice.breakpoints.assign(breakpoints, breakpoints + count);
  slice.leave_breakpoint = leave != 0;
  slice.return_to = return_to >= 0 && return_to <= 0xFFFF ? return_to : -1;
  slice.return_sp = static_cast<uint8_t>(return_sp);
  return static_cast<int>(kasm51::web::run_slice(h->session, slice));
}

EMSCRIPTEN_KEEPALIVE int kasm51_sim_call_return(const SimHandle* h) {
  return kasm51::web::call_return(h->session.machine);
}

// The state bytes (web_sim.h state::kSize of them).
EMSCRIPTEN_KEEPALIVE const char* kasm51_sim_state(SimHandle* h) {
  h->state = kasm51::web::state_bytes(h->session);
  return h->state.data();
}

EMSCRIPTEN_KEEPALIVE void kasm51_sim_message(SimHandle* h) { h->text = kasm51::sim::stop_message(h->session.machine); }

EMSCRIPTEN_KEEPALIVE void kasm51_sim_sfr_names(SimHandle* h) { h->text = kasm51::web::sfr_names(h->session.chip); }

// kasm51-sim --dump's text of the state, with times at `clock_hz`.
EMSCRIPTEN_KEEPALIVE void kasm51_sim_dump(SimHandle* h, double clock_hz) {
  h->text = kasm51::sim::dump(h->session.machine, clock_hz > 0 ? static_cast<uint64_t>(clock_hz) : 12000000);
}

EMSCRIPTEN_KEEPALIVE const char* kasm51_sim_text(const SimHandle* h) { return h->text.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kasm51_sim_text_size(const SimHandle* h) { return h->text.size(); }

EMSCRIPTEN_KEEPALIVE const char* kasm51_sim_serial(const SimHandle* h) { return h->session.machine.serial_out.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kasm51_sim_serial_size(const SimHandle* h) { return h->session.machine.serial_out.size(); }

EMSCRIPTEN_KEEPALIVE const uint8_t* kasm51_sim_xram(const SimHandle* h) { return h->session.machine.xram.data(); }

}  // extern "C"
