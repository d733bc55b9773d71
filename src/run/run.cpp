// run_assembly: banner, argument check, files, both passes, exit status.
#include "run/run.h"

#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string_view>

#include "base/diagnostics.h"
#include "base/files.h"
#include "base/source_reader.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "run/distinct_outputs.h"
#include "run/parallel_pass.h"
#include "run/pass1_pieces.h"
#include "run/piece_helpers.h"
#include "run/source_line.h"
#include "run/usage.h"

namespace kasm51 {

namespace {

constexpr std::string_view kBanner = "\n  Kestrin assembler version 02.11 \n\n";
constexpr std::string_view kMakerNotice =
    "kasm51: a two-pass assembler for the 8051 family of microcontrollers\n\n";
constexpr std::string_view kPassMessages[] = {"kestrin assembler pass 1\n\n",
                                              "kestrin assembler pass 2\n\n"};

void print(AsmState& s, std::string_view text) {
  s.io.console->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void write_object_header(AsmState& s) {
  for (uint16_t value : {s.object_address, s.location_counter}) {
    s.work_buf.clear();
    put_hex_padded(s, value, length::kTwo);
    s.object_file->write(s.work_buf.data(), static_cast<std::streamsize>(work_pos(s)));
  }
}

std::unique_ptr<std::ostream> create_output(AsmState& s, const std::string& what,
                                            const std::string& name) {
  std::string reason;
  auto out = s.io.files->create(name, &reason);
  if (!out) *s.io.diag << "kasm51: cannot create " << what << " '" << name << "': " << reason << '\n';
  return out;
}

std::unique_ptr<std::istream> open_source(AsmState& s, const std::string& name) {
  std::string reason;
  auto in = s.io.files->open_read(name, &reason);
  if (!in) *s.io.diag << "kasm51: cannot open source file '" << name << "': " << reason << '\n';
  return in;
}

// Reads the whole source, once: both passes assemble these bytes, so a
// pipe as the source works and a file saved meanwhile cannot make the
// passes disagree. False, with a message, when it cannot be read.
bool read_source(AsmState& s, std::istream& in, const std::string& name, std::string& text) {
  if (!read_all(in, text)) {
    *s.io.diag << "kasm51: cannot read source file '" << name << "'\n";
    return false;
  }
  return true;
}

// Flushes the output files; false, with a message, when a write failed.
bool close_outputs(AsmState& s) {
  bool ok = true;
  for (auto* file : {&s.object_file, &s.error_file, &s.listing_file}) {
    if (!*file) continue;
    (*file)->flush();
    if ((*file)->fail()) ok = false;
    file->reset();
  }
  if (!ok) *s.io.diag << "kasm51: writing an output file failed\n";
  return ok;
}

int finish(AsmState& s, int status) { return close_outputs(s) ? status : 1; }

}  // namespace

std::string error_file_name(const std::string& source) {
  std::size_t name_start = source.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  std::size_t dot = source.find('.', name_start);
  return source.substr(0, dot) + ".err";
}

int run_assembly(AsmState& s, const std::vector<std::string>& args, const RunOptions& asked) {
  if (answer_help(s, args)) return 0;
  print(s, kBanner);
  print(s, kMakerNotice);
  if (args.size() != 2 && args.size() != 3) {
    print(s, "command error\n\n");
    print_usage_line(s);
    return 1;
  }
  const std::string& source = args[0];
  const std::string error_name = error_file_name(source);

  // The source is opened first, so that a wrong name leaves no files behind;
  // no output may be the source itself, nor two outputs one file.
  auto in = open_source(s, source);
  if (!in) return 1;
  // A long program is assembled in pieces on several threads, as far as
  // that gives what the serial passes give (run/pass1_pieces.h,
  // run/parallel_pass.h); the serial line loop does the rest. Starting the
  // threads takes a while, which the reading of the source and the
  // creating of the outputs hide: the size of a file is known up front.
  RunOptions options = asked;
#if KASM51_CHECKS
  if (s.io.observer && !options.serial) {
    *s.io.diag << "kasm51: a run with an observer must be serial\n";
    std::abort();
  }
#endif
  if (s.io.observer) options.serial = true;  // an observer hears everything in order
  std::size_t size = options.serial ? 0 : bytes_left(*in);
  auto helpers = std::make_unique<PieceHelpers>(helpers_for(size, options));
  std::string text;
  if (!read_source(s, *in, source, text)) return 1;
  in.reset();
  if (!options.serial && size == 0) helpers = std::make_unique<PieceHelpers>(helpers_for(text.size(), options));
  const OutputFile outputs[] = {{"object file", args.size() == 3 ? &args[2] : nullptr},
                                {"error file", &error_name},
                                {"listing file", &args[1]}};
  for (const OutputFile& out : outputs) {
    if (out.name && s.io.files->same_file(source, *out.name)) {
      *s.io.diag << "kasm51: the " << out.what << " '" << *out.name
                 << "' is the source file; refusing to overwrite it\n";
      return 1;
    }
  }
  if (!outputs_are_distinct(s, outputs)) return 1;
  if (args.size() == 3) {
    s.object_named = true;
    if (!(s.object_file = create_output(s, "object file", args[2]))) return 1;
  }
  if (!(s.error_file = create_output(s, "error file", error_name))) return 1;
  if (!(s.listing_file = create_output(s, "listing file", args[1]))) return 1;

  ParallelPass2 pass2_pieces(text, options, *helpers);
  Pass1Pieces pass1_pieces(text, options, *helpers, pass2_pieces);
  for (s.pass = 0; s.pass < 2; ++s.pass) {
    s.record_count = 0;
    s.line_number = 1;
    s.work_buf.clear();
    s.last_data_text.clear();
    if (s.pass != 0 && s.object_named) write_object_header(s);
    s.location_counter = 0;
    s.end_pending = true;
    s.last_data_kind = 0;
    print(s, kPassMessages[s.pass]);
    const std::size_t from = s.pass == 0 ? pass1_pieces.assemble(s) : pass2_pieces.assemble(s);
    SourceReader reader(std::string_view(text).substr(from));
    while (s.keep_reading && reader.next_line(s.line_buf)) {
      assemble_source_line(s);
      if (s.pass == 0) pass2_pieces.after_line(s, from + reader.offset());
    }
    if (s.pass < 2) print_summary(s);
    if (!s.no_error) return finish(s, 1);
    if (s.pass == 1) write_report(s, args);
    if (s.end_pending) report_error(s, err::kEndMissing);
  }
  // Only "BAD ORG" leaves the pass loop past pass 2 without an error: the
  // object file is then empty, and the run has failed.
  return finish(s, s.pass == 2 ? 0 : 1);
}

}  // namespace kasm51
