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
#include "web_run.h"

namespace {

// The parts of a result, by number, as the page's worker (web/src/worker.js)
// asks for them.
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

}  // extern "C"
