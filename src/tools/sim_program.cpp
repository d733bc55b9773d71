// read_program and assemble_source: the three kinds of program.
#include "tools/sim_program.h"

#include <sstream>

#include "base/text_case.h"
#include "base/asm_state.h"
#include "base/files.h"
#include "base/printer.h"
#include "base/run_observer.h"
#include "base/source_reader.h"
#include "hex/object_image.h"
#include "run/run.h"

namespace kasm51 {

namespace {

// Hears the labels and which piece of the source each statement's bytes
// came from.
class ProgramObserver : public RunObserver {
 public:
  explicit ProgramObserver(std::vector<std::string>& pieces) : pieces_(pieces) {}
  void on_name(std::string_view name, NameUse use, int32_t, uint16_t pass) override {
    if (use == NameUse::kLabel && pass == 0) labels.emplace_back(name);
    if (use == NameUse::kData && pass == 0) data.emplace_back(name);
  }
  void on_record(const LineRecord& record, int32_t line_number) override {
    if (record.length <= 0 || line_number < 1 || static_cast<std::size_t>(line_number) > pieces_.size()) return;
    lines.emplace(record.address, pieces_[static_cast<std::size_t>(line_number - 1)]);
    line_numbers.emplace(record.address, line_number);
    first_address.emplace(line_number, record.address);
  }
  std::vector<std::string> labels, data;
  std::map<uint16_t, std::string> lines;
  std::map<uint16_t, int32_t> line_numbers;
  std::map<int32_t, uint16_t> first_address;

 private:
  std::vector<std::string>& pieces_;
};

// A piece of the source as a trace shows it: no line end, tabs as blanks,
// trailing blanks dropped.
std::string shown_piece(std::string piece) {
  while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r' || piece.back() == ' ' ||
                            piece.back() == '\t'))
    piece.pop_back();
  for (char& c : piece)
    if (c == '\t') c = ' ';
  std::size_t start = piece.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : piece.substr(start);
}

}  // namespace

ProgramKind program_kind(std::string_view name, std::string_view text) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("/\\");
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string ext = ascii_lower(name.substr(dot));
    if (ext == ".asm" || ext == ".a51") return ProgramKind::kSource;
  }
  std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == ':') return ProgramKind::kIntelHex;
  return ProgramKind::kObject;
}

bool assemble_source(std::string_view name, std::string_view source, SimProgram& program) {
  // The run's own file names: the source's, its listing and object beside it.
  std::string base(name);
  const std::size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  if (base.empty()) base = "program.asm";
  const std::string stem = base.substr(0, base.find('.'));
  const std::string listing = stem + ".lst", object = stem + ".obj";

  std::vector<std::string> pieces;
  {
    SourceReader reader(source);
    std::string piece;
    while (reader.next_line(piece)) pieces.push_back(shown_piece(piece));
  }
  MemoryFiles files;
  files.contents[base] = std::string(source);
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream answer("n");
  ProgramObserver observer(pieces);
  int status;
  std::vector<std::pair<std::string, uint16_t>> symbols;
  {
    AsmState s(AsmIo{&console, &answer, &diag, &files, &printer, &observer});
    status = run_assembly(s, {base, listing, object}, RunOptions{.serial = true});
    for (const Symbol& sym : s.symbol_list) symbols.emplace_back(sym.name, sym.value);
  }
  program.console = console.str() + diag.str();
  program.from_source = true;
  if (status != 0) return false;
  for (const auto& [sym, value] : symbols)
    for (const std::string& label : observer.labels)
      if (label == sym) program.labels.emplace(ascii_upper(sym), value);
  for (const auto& [sym, value] : symbols)
    for (const std::string& name : observer.data)
      if (name == sym) program.data.emplace(ascii_upper(sym), value);
  program.lines = std::move(observer.lines);
  program.line_numbers = std::move(observer.line_numbers);
  program.line_addresses = std::move(observer.first_address);
  hex::ObjectImage image;
  hex::ObjectError fault;
  if (!hex::parse_object(files.contents[object], image, fault)) return false;
  program.segments.push_back(hex::HexSegment{image.start, std::move(image.bytes)});
  return true;
}

bool read_program(std::string_view name, std::string_view text, SimProgram& program, std::string& error) {
  program = SimProgram{};
  const std::string shown(name);
  switch (program_kind(name, text)) {
    case ProgramKind::kSource:
      if (!assemble_source(name, text, program)) {
        error = shown + ": errors in the source";
        return false;
      }
      return true;
    case ProgramKind::kIntelHex: {
      hex::ObjectError fault;
      if (!hex::parse_intel_hex(text, program.segments, fault)) {
        error = shown + ": offset " + std::to_string(fault.offset) + ": " + fault.message;
        return false;
      }
      return true;
    }
    case ProgramKind::kObject: {
      hex::ObjectImage image;
      hex::ObjectError fault;
      if (!hex::parse_object(text, image, fault)) {
        error = shown + ": offset " + std::to_string(fault.offset) + ": " + fault.message;
        return false;
      }
      program.segments.push_back(hex::HexSegment{image.start, std::move(image.bytes)});
      return true;
    }
  }
  return false;
}

}  // namespace kasm51
