// read_program and assemble_source: the three kinds of program.
#include "tools/sim_program.h"

#include "base/text_case.h"
#include "base/source_reader.h"
#include "hex/object_image.h"
#include "run/assemble.h"

namespace kasm51 {

namespace {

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

bool assemble_source(std::string_view name, std::string_view source, SimProgram& program, bool for_8052) {
  // The run's own file names: the source's, its listing and object beside it.
  std::string base(name);
  const std::size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  if (base.empty()) base = "program.asm";
  const std::string stem = base.substr(0, base.find('.'));

  AssembleRequest request;
  request.source = source;
  request.source_name = base;
  request.listing_name = stem + ".lst";
  request.object_name = stem + ".obj";
  request.facts = true;
  request.options.names_8052 = for_8052;
  AssemblyResult r = assemble(request);
  program.console = r.console + r.diag;
  program.from_source = true;
  if (r.status != 0) return false;
  if (!r.image_read) {
    program.object_fault = r.image_fault.message;
    return false;
  }
  for (const SymbolFact& sym : r.symbols) {
    if (sym.kind == NameUse::kLabel) program.labels.emplace(ascii_upper(sym.name), sym.value);
    if (sym.kind == NameUse::kData) program.data.emplace(ascii_upper(sym.name), sym.value);
  }
  // Each statement's bytes with the piece of the source they came from.
  std::vector<std::string> pieces;
  SourceReader reader(source);
  for (std::string piece; reader.next_line(piece);) pieces.push_back(shown_piece(piece));
  for (const RecordFact& record : r.records) {
    if (record.length <= 0 || record.line_number < 1 || static_cast<std::size_t>(record.line_number) > pieces.size())
      continue;
    program.lines.emplace(record.address, pieces[static_cast<std::size_t>(record.line_number - 1)]);
    program.line_numbers.emplace(record.address, record.line_number);
    program.line_addresses.emplace(record.line_number, record.address);
  }
  program.segments.push_back(hex::HexSegment{r.image.start, std::move(r.image.bytes)});
  return true;
}

namespace {

// A program without a byte would run erased code memory (FFh) to the
// bound: it is refused.
bool holds_bytes(const SimProgram& program, const std::string& shown, std::string& error) {
  for (const hex::HexSegment& s : program.segments)
    if (!s.bytes.empty()) return true;
  error = shown + ": the program holds no bytes";
  return false;
}

}  // namespace

bool read_program(std::string_view name, std::string_view text, SimProgram& program, std::string& error,
                  bool for_8052) {
  program = SimProgram{};
  const std::string shown(name);
  switch (program_kind(name, text)) {
    case ProgramKind::kSource:
      if (!assemble_source(name, text, program, for_8052)) {
        error = shown + ": " + (program.object_fault.empty() ? "errors in the source" : program.object_fault);
        return false;
      }
      return holds_bytes(program, shown, error);
    case ProgramKind::kIntelHex: {
      hex::ObjectError fault;
      if (!hex::parse_intel_hex(text, program.segments, fault)) {
        error = shown + ": offset " + std::to_string(fault.offset) + ": " + fault.message;
        return false;
      }
      return holds_bytes(program, shown, error);
    }
    case ProgramKind::kObject: {
      hex::ObjectImage image;
      hex::ObjectError fault;
      if (!hex::parse_object(text, image, fault)) {
        error = shown + ": offset " + std::to_string(fault.offset) + ": " + fault.message;
        return false;
      }
      program.segments.push_back(hex::HexSegment{image.start, std::move(image.bytes)});
      return holds_bytes(program, shown, error);
    }
  }
  return false;
}

}  // namespace kasm51
