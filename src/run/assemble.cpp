// assemble: the request's files in memory, the command line's run over
// them, and the facts heard on the way.
#include "run/assemble.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <unordered_map>

#include "base/asm_state.h"
#include "base/files.h"
#include "base/printer.h"
#include "base/string_sink.h"
#include "run/run.h"

namespace kasm51 {

namespace {

// Hears the run and keeps what it tells as the result's facts.
class FactCollector : public RunObserver {
 public:
  explicit FactCollector(AssemblyResult& r) : r_(r) {}

  void on_error(int32_t line_number, int16_t code, uint16_t pass) override {
    const bool on_line = last_name_ >= 0 && last_line_ == line_number && last_pass_ == pass;
    r_.diagnostics.push_back({line_number, code, pass, on_line ? last_name_ : -1});
  }
  void on_undefined(std::string_view name) override { r_.undefined.emplace_back(name); }
  void on_record(const LineRecord& record, int32_t line_number) override {
    r_.records.push_back({line_number, -1, record.address, record.code, record.length});
  }
  void on_listed(std::string_view text) override {
    if (listed_ < r_.records.size()) r_.records[listed_].listing_line = listing_lines_;
    ++listed_;
    // A record's listing line holds no line end but the one it may end with.
    listing_lines_ += !text.empty() && text.back() == '\n';
  }
  void on_bad_org(int32_t line_number) override { r_.bad_org_line = line_number; }
  void on_name_at(std::string_view name, NameUse use, int32_t line_number, uint16_t pass,
                  NamePlace place) override {
    last_name_ = static_cast<int64_t>(r_.names.size());
    last_line_ = line_number;
    last_pass_ = pass;
    r_.names.push_back({std::string(name), use, line_number, pass, place});
  }

 private:
  AssemblyResult& r_;
  std::size_t listed_ = 0;  // records listed so far
  int32_t listing_lines_ = 0;
  int64_t last_name_ = -1;
  int32_t last_line_ = 0;
  uint16_t last_pass_ = 0;
};

// The symbols and EQU texts of the finished run, each with its first
// definition among the names met in pass 1.
void collect_tables(const AsmState& s, AssemblyResult& r) {
  std::unordered_map<std::string_view, int64_t> symbol_at, equ_at;
  for (std::size_t i = 0; i < r.names.size(); ++i) {
    const NameFact& n = r.names[i];
    if (n.pass != 0) continue;
    if (n.use == NameUse::kLabel || n.use == NameUse::kData) symbol_at.try_emplace(n.name, static_cast<int64_t>(i));
    else if (n.use == NameUse::kEqu) equ_at.try_emplace(n.name, static_cast<int64_t>(i));
  }
  r.symbols.reserve(s.symbol_list.size());
  for (const Symbol& sym : s.symbol_list) {
    SymbolFact f{sym.name, sym.value, sym.defined != 0};
    if (auto it = symbol_at.find(sym.name); it != symbol_at.end()) {
      f.definition = it->second;
      f.kind = r.names[static_cast<std::size_t>(it->second)].use;
    }
    r.symbols.push_back(std::move(f));
  }
  r.equs.reserve(s.equ_list.size());
  for (const EquEntry& e : s.equ_list) {
    auto it = equ_at.find(e.name);
    r.equs.push_back({e.name, e.text, it == equ_at.end() ? -1 : it->second});
  }
}

// Takes every character and keeps none.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(nullptr) { rdbuf(&buffer_); }

 private:
  NullBuffer buffer_;
};

// The run's files in memory: the source, and the outputs once made (or,
// when they are not kept, streams that drop what is written).
class RequestFiles : public MemoryFiles {
 public:
  explicit RequestFiles(bool keep) : keep_(keep) {}
  bool made = false;  // the outputs were created

  std::unique_ptr<std::ostream> create(const std::string& name, std::string* reason) override {
    if (keep_) return MemoryFiles::create(name, reason);
    return std::make_unique<NullStream>();
  }

  bool create_all(std::vector<OutputRequest>& outputs, std::size_t* failed, std::string* reason) override {
    made = MemoryFiles::create_all(outputs, failed, reason);
    return made;
  }

 private:
  bool keep_;
};

std::string take(MemoryFiles& files, const std::string& name) {
  auto it = files.contents.find(name);
  return it == files.contents.end() ? std::string() : std::move(it->second);
}

}  // namespace

uint8_t RecordFact::bytes() const {
  if (length == length::kPosition || length == length::kComment) return 0;
  const int n = length >= 0 ? length : -length - 1;
  return static_cast<uint8_t>(std::min(n, 3));
}

std::vector<hex::HexSegment> AssemblyResult::segments() const {
  std::vector<hex::HexSegment> out;
  if (image_read) out.push_back(hex::HexSegment{image.start, image.bytes});
  return out;
}

AssemblyResult assemble(const AssembleRequest& request) {
  AssemblyResult r;
  RequestFiles files(request.keep_outputs);
  files.contents[request.source_name] = std::string(request.source);
  MemoryPrinter printer;
  StringSinkStream console(r.console), diag(r.diag);
  std::istringstream answer(request.answer);
  FactCollector collector(r);
  RunOptions options = request.options;
  if (request.facts) {
    options.serial = true;  // an observer hears everything in order
    // About a record for each line, a name or two for each in both passes.
    r.records.reserve(request.source.size() / 16);
    r.names.reserve(request.source.size() / 8);
  }
  {
    auto s = std::make_unique<AsmState>(AsmIo{&console, &answer, &diag, &files,
                                              request.printer && request.keep_outputs ? &printer : nullptr,
                                              request.facts ? &collector : nullptr});
    r.status = assemble_files(*s, RunNames{request.source_name, request.listing_name, request.object_name}, options);
    if (request.facts) {
      // A run stopped early ("program is too long", "BAD ORG") did not read
      // to the end: it cannot tell whether an END was missing.
      r.end_missing = s->keep_reading && s->end_pending;
      collect_tables(*s, r);
    }
  }
  console.flush();
  diag.flush();
  r.outputs_made = files.made;
  r.printed = std::move(printer.printed);
  if (!files.made || !request.keep_outputs) return r;
  r.listing = take(files, request.listing_name);
  r.errors = take(files, error_file_name(request.source_name));
  if (request.object_name) {
    r.object = take(files, *request.object_name);
    // As kasm51-hex reads it: no more than the longest valid object text
    // and one character.
    r.image_read = hex::parse_object(std::string_view(r.object).substr(0, hex::kMaxObjectText + 1), r.image,
                                     r.image_fault);
  }
  return r;
}

}  // namespace kasm51
