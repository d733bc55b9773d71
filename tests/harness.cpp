// The in-memory test harness.
#include "harness.h"

#include <sstream>

#include "base/asm_state.h"
#include "base/files.h"
#include "run/assemble.h"
#include "run/run.h"
#include "base/printer.h"
#include "scan/normalize.h"
#include "statements/dispatch.h"

namespace kasm51::testing {

std::string RunResult::file(const std::string& name) const {
  auto it = files.find(name);
  return it == files.end() ? "<absent>" : it->second;
}

RunResult run_in_memory(std::string_view source, std::vector<std::string> args,
                        std::string_view input) {
  RunResult result;
  if (args.size() == 2 || args.size() == 3) {
    // The files a run names: the request (run/assemble.h).
    AssembleRequest request;
    request.source = source;
    request.source_name = args[0];
    request.listing_name = args[1];
    request.object_name = args.size() == 3 ? std::optional<std::string>(args[2]) : std::nullopt;
    request.answer = std::string(input);
    AssemblyResult r = assemble(request);
    result.status = r.status;
    result.console = std::move(r.console);
    result.diag = std::move(r.diag);
    result.printed = std::move(r.printed);
    result.files[args[0]] = std::string(source);
    if (r.outputs_made) {
      result.files[args[1]] = std::move(r.listing);
      result.files[error_file_name(args[0])] = std::move(r.errors);
      if (request.object_name) result.files[args[2]] = std::move(r.object);
    }
    return result;
  }
  // Any other command line: --help, --version, a command error.
  MemoryFiles files;
  if (!args.empty()) files.contents[args[0]] = std::string(source);
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream in{std::string(input)};
  {
    AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
    result.status = run_assembly(s, args);
  }
  result.console = console.str();
  result.diag = diag.str();
  result.printed = printer.printed;
  result.files = files.contents;
  return result;
}

LineResult assemble_one(std::string_view line, uint16_t location_counter, uint16_t pass,
                        const std::vector<std::string>& before) {
  MemoryFiles files;
  MemoryPrinter printer;
  std::ostringstream console, diag;
  std::istringstream in;
  AsmState s(AsmIo{&console, &in, &diag, &files, &printer});
  for (uint16_t p = 0; p <= pass; ++p) {
    s.pass = p;
    s.cursor.location_counter = 0;
    for (const std::string& b : before) {
      s.line_buf = b;
      normalize_line(s);
      assemble_line(s);
    }
  }
  console.str("");
  s.pass = pass;
  s.cursor.location_counter = location_counter;
  s.code_word = 0;
  s.line_buf = std::string(line);
  normalize_line(s);
  assemble_line(s);
  LineResult r;
  r.code_word = s.code_word;
  r.length_code = s.length_code;
  std::istringstream messages(console.str());
  for (std::string m; std::getline(messages, m);) {
    std::size_t colon = m.find(":  ");
    r.errors.push_back(colon == std::string::npos ? m : m.substr(colon + 3));
  }
  return r;
}

std::string image_of(std::string_view source) {
  RunResult r = run_in_memory(source);
  std::string obj = r.file("prog.obj");
  if (r.status != 0 || obj.size() < 8) return "";
  return obj.substr(8);
}

}  // namespace kasm51::testing
