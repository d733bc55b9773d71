// assemble, printer_copy and piece_lines for the web page.
#include "web_run.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <unordered_set>

#include "base/asm_state.h"
#include "base/diagnostics.h"
#include "base/files.h"
#include "base/printer.h"
#include "base/run_observer.h"
#include "base/source_reader.h"
#include "hex/intel_hex.h"
#include "hex/object_image.h"
#include "output/listing.h"
#include "run/run.h"

namespace kasm51::web {

namespace {

// The listing file in memory, noting at each write how many lines the
// listing held before it: the listing writes each record's line in one
// piece, in the order the records were queued.
class ListingBuf : public std::streambuf {
 public:
  ListingBuf(std::string& sink, std::vector<int32_t>& write_lines)
      : sink_(sink), write_lines_(write_lines) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char ch = traits_type::to_char_type(c);
      sink_.push_back(ch);
      lines_ += ch == '\n';
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    write_lines_.push_back(lines_);
    sink_.append(s, static_cast<std::size_t>(n));
    lines_ += static_cast<int32_t>(std::count(s, s + n, '\n'));
    return n;
  }

 private:
  std::string& sink_;
  std::vector<int32_t>& write_lines_;
  int32_t lines_ = 0;
};

class ListingStream : public std::ostream {
 public:
  ListingStream(std::string& sink, std::vector<int32_t>& write_lines)
      : std::ostream(nullptr), buf_(sink, write_lines) {
    rdbuf(&buf_);
  }

 private:
  ListingBuf buf_;
};

// The run's files in memory; the listing through a ListingStream.
class WebFiles : public MemoryFiles {
 public:
  std::vector<int32_t> listing_writes;

  std::unique_ptr<std::ostream> create(const std::string& name, std::string* reason) override {
    if (name != kListingName) return MemoryFiles::create(name, reason);
    std::string& text = contents[name];
    text.clear();
    return std::make_unique<ListingStream>(text, listing_writes);
  }
};

// Hears the run: every error, every pass-2 record, the labels defined.
class WebObserver : public RunObserver {
 public:
  explicit WebObserver(WebRun& run) : run_(run) {}

  void on_error(int32_t line_number, int16_t code, uint16_t pass) override {
    ErrorInfo e;
    e.line_number = line_number;
    e.code = code;
    e.pass = pass;
    run_.diagnostics.push_back(e);
  }
  void on_undefined(std::string_view name) override { run_.undefined.emplace_back(name); }
  void on_name(std::string_view name, NameUse use, int32_t, uint16_t pass) override {
    if (use == NameUse::kLabel && pass == 0) labels.emplace(name);
  }
  void on_record(const LineRecord& record, int32_t line_number) override {
    RecordInfo r;
    r.line_number = line_number;
    r.address = record.address;
    r.length = record.length;
    if (record.length != length::kPosition && record.length != length::kComment) {
      int n = record.length >= 0 ? record.length : -record.length - 1;
      r.bytes = static_cast<uint8_t>(std::min(n, 3));
    }
    run_.records.push_back(r);
  }

  std::unordered_set<std::string> labels;  // as the symbol table stores them

 private:
  WebRun& run_;
};

std::string upper(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (is_lower_letter(c)) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The editor line of an error or record numbered by pieces; a number past
// the last piece (the end of the source) belongs to the last line.
int32_t editor_line(const std::vector<int32_t>& lines, int32_t line_number,
                    int32_t last_line) {
  if (line_number >= 1 && static_cast<std::size_t>(line_number) <= lines.size())
    return lines[static_cast<std::size_t>(line_number - 1)];
  return last_line;
}

// The code memory as the object file fills it: bytes from the image, and
// from the records which of them are code, data or filled gaps.
void picture_memory(WebRun& run, const hex::ObjectImage& image) {
  run.cells.assign(65536, static_cast<uint8_t>(Cell::kOutside));
  run.memory.assign(65536, 0);
  const std::size_t range = hex::range_size(image.start, image.end);
  for (std::size_t i = 0; i < range; ++i) {
    const auto at = static_cast<uint16_t>(image.start + i);
    run.cells[at] = static_cast<uint8_t>(i < image.bytes.size() ? Cell::kGap : Cell::kReserved);
  }
  // An image that runs past FFFFh wraps, as the program counter does: the
  // later byte is the one the chip holds.
  for (std::size_t i = 0; i < image.bytes.size(); ++i)
    run.memory[static_cast<uint16_t>(image.start + i)] = image.bytes[i];
  for (const RecordInfo& r : run.records) {
    const Cell kind = r.length > 0 ? Cell::kCode : Cell::kData;
    for (int i = 0; i < r.bytes; ++i) run.cells[static_cast<uint16_t>(r.address + i)] = static_cast<uint8_t>(kind);
  }
}

}  // namespace

std::vector<int32_t> piece_lines(std::string_view source) {
  std::vector<int32_t> lines;
  SourceReader reader(source);
  std::string piece;
  int32_t line = 0;
  std::size_t start = 0;
  while (reader.next_line(piece)) {
    lines.push_back(line);
    const std::size_t end = reader.offset();
    line += static_cast<int32_t>(std::count(source.begin() + static_cast<std::ptrdiff_t>(start),
                                            source.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    start = end;
  }
  return lines;
}

WebRun assemble(std::string_view source) {
  WebRun run;
  WebFiles files;
  files.contents[kSourceName] = std::string(source);
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream answer("n");
  WebObserver observer(run);
  {
    AsmState s(AsmIo{&console, &answer, &diag, &files, &printer, &observer});
    run.status = run_assembly(s, {kSourceName, kListingName, kObjectName}, RunOptions{.serial = true});
    for (const Symbol& sym : s.symbol_list)
      run.symbols.push_back(SymbolInfo{upper(sym.name), sym.value, observer.labels.count(sym.name) != 0});
  }
  run.console = console.str();
  run.listing = files.contents[kListingName];
  run.object = files.contents[kObjectName];
  run.errors = files.contents[kErrorName];

  const std::vector<int32_t> lines = piece_lines(source);
  const auto last_line = static_cast<int32_t>(std::count(source.begin(), source.end(), '\n'));
  for (std::size_t i = 0; i < run.records.size(); ++i) {
    RecordInfo& r = run.records[i];
    r.source_line = editor_line(lines, r.line_number, last_line);
    r.listing_line = i < files.listing_writes.size() ? files.listing_writes[i] : -1;
  }
  for (ErrorInfo& e : run.diagnostics) e.source_line = editor_line(lines, e.line_number, last_line);

  // What kasm51-hex makes of the object file: it reads no more than the
  // longest valid object text and one character.
  hex::ObjectImage image;
  hex::ObjectError fault;
  std::string_view object(run.object);
  if (hex::parse_object(object.substr(0, hex::kMaxObjectText + 1), image, fault)) {
    run.image_start = image.start;
    run.image_end = image.end;
    run.intel_hex = hex::intel_hex(image);
    run.binary = hex::binary_image(image);
    picture_memory(run, image);
  } else {
    run.hex_fault = std::string("kasm51-hex: ") + kObjectName + ": offset " +
                    std::to_string(fault.offset) + ": " + fault.message;
  }
  return run;
}

std::string printer_copy(std::string_view listing) {
  std::ostringstream out;
  write_printer_copy(listing, out);
  return out.str();
}

}  // namespace kasm51::web
