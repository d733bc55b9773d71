// run_assembly: banner, argument check, files, both passes, exit status.
#include "run/run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
#include "run/pass2_pieces.h"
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

void print_banner(AsmState& s) {
  print(s, kBanner);
  print(s, kMakerNotice);
}

void write_object_header(AsmState& s) {
  for (uint16_t value : {s.cursor.object_address, s.cursor.location_counter}) {
    s.work_buf.clear();
    put_hex_padded(s, value, length::kTwo);
    s.object_file->write(s.work_buf.data(), static_cast<std::streamsize>(work_pos(s)));
  }
}

std::unique_ptr<std::istream> open_source(AsmState& s, const std::string& name) {
  std::string reason;
  auto in = s.io.files->open_read(name, &reason);
  if (!in) *s.io.diag << "kasm51: cannot open source file '" << name << "': " << reason << '\n';
  return in;
}

// Reads the whole source, once: both passes assemble these bytes, so a
// pipe as the source works and a file saved meanwhile cannot make the
// passes disagree. False, with a message, when it cannot be read or is
// larger than kMaxSourceBytes (of which no more is read than tells that).
bool read_source(AsmState& s, std::istream& in, const std::string& name, std::string& text) {
  bool too_long = false;
  errno = 0;
  if (!read_all(in, text, kMaxSourceBytes, &too_long)) {
    *s.io.diag << "kasm51: cannot read source file '" << name << "': "
               << std::strerror(errno != 0 ? errno : EIO) << '\n';
    return false;
  }
  if (too_long) {
    *s.io.diag << "kasm51: the source file '" << name << "' is larger than "
               << (kMaxSourceBytes >> 20) << " MiB; refusing to assemble it\n";
    return false;
  }
  return true;
}

// The output files of a run, in the order they are made and checked: what
// the messages call each, its name (null when not named) and its stream.
struct Outputs {
  Outputs(AsmState& s, const RunNames& names, const std::string& error_name)
      : files{{"object file", names.object ? &*names.object : nullptr},
              {"error file", &error_name},
              {"listing file", &names.listing}},
        streams{&s.object_file, &s.error_file, &s.listing_file} {}

  OutputFile files[3];
  std::unique_ptr<std::ostream>* streams[3];
  bool failure_told = false;  // a failed write has been told
  static constexpr std::size_t kError = 1;
  static constexpr std::size_t kListing = 2;
};

void say_write_failed(AsmState& s, Outputs& outputs, std::size_t i, const std::string& reason) {
  if (outputs.failure_told) return;
  outputs.failure_told = true;
  const OutputFile& file = outputs.files[i];
  *s.io.diag << "kasm51: cannot write the " << file.what << " '" << *file.name << "': " << reason
             << '\n';
}

// Opens every named output, and only then empties the old ones; false, with
// a message naming the file and the reason, when one cannot be opened,
// and then no old file has changed.
bool create_outputs(AsmState& s, Outputs& outputs) {
  std::vector<OutputRequest> requests;
  std::vector<std::size_t> index;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!outputs.files[i].name) continue;
    // The listing's text is kept for the printer copy, if one may be asked
    // for. The error file is made and emptied where it stands, at the start
    // of the run; the object file and the listing take the place of the old
    // ones once written whole.
    requests.push_back({*outputs.files[i].name, i == Outputs::kListing && s.io.printer, nullptr,
                        i == Outputs::kError});
    index.push_back(i);
  }
  std::size_t failed = 0;
  std::string reason;
  if (!s.io.files->create_all(requests, &failed, &reason)) {
    const OutputFile& file = outputs.files[index[failed]];
    *s.io.diag << "kasm51: cannot create " << file.what << " '" << *file.name << "': " << reason
               << '\n';
    return false;
  }
  for (std::size_t r = 0; r < requests.size(); ++r) *outputs.streams[index[r]] = std::move(requests[r].stream);
  return true;
}

// Writes out what the outputs hold so far; false, with a message, when a
// write to one has failed.
bool outputs_written(AsmState& s, Outputs& outputs) {
  for (std::size_t i = 0; i < 3; ++i) {
    std::string reason;
    if (*outputs.streams[i] && !flush_output(**outputs.streams[i], &reason)) {
      say_write_failed(s, outputs, i, reason);
      return false;
    }
  }
  return true;
}

// Closes the outputs; false, with a message for the first, when a write
// or a close failed. The listing's text, when kept, goes to *listing.
bool close_outputs(AsmState& s, Outputs& outputs, std::unique_ptr<KeptText>* listing = nullptr) {
  bool ok = true;
  for (std::size_t i = 0; i < 3; ++i) {
    std::string reason;
    if (!*outputs.streams[i]) continue;
    if (!close_output(*outputs.streams[i], &reason, i == Outputs::kListing ? listing : nullptr)) {
      say_write_failed(s, outputs, i, reason);
      ok = false;
    }
  }
  return ok;
}

int finish(AsmState& s, Outputs& outputs, int status) {
  return close_outputs(s, outputs) ? status : 1;
}

}  // namespace

std::string error_file_name(const std::string& source) {
  std::size_t name_start = source.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  std::size_t dot = source.find('.', name_start);
  return source.substr(0, dot) + ".err";
}

int run_assembly(AsmState& s, const std::vector<std::string>& args, const RunOptions& options) {
  if (answer_help(s, args)) return 0;
  if (args.size() != 2 && args.size() != 3) {
    print_banner(s);
    print(s, "command error\n\n");
    print_usage_line(s);
    return 1;
  }
  const RunNames names{args[0], args[1], args.size() == 3 ? std::optional<std::string>(args[2]) : std::nullopt};
  return assemble_files(s, names, options);
}

int assemble_files(AsmState& s, const RunNames& names, const RunOptions& asked) {
  print_banner(s);
  const std::string& source = names.source;
  const std::string error_name = error_file_name(source);

  // The source is opened first, so that a wrong name leaves no files behind;
  // no output may be the source itself, nor two outputs one file.
  auto in = open_source(s, source);
  if (!in) return 1;
  // A long program is assembled in pieces on several threads, as far as
  // that gives what the serial passes give (run/pass1_pieces.h,
  // run/pass2_pieces.h); the serial line loop does the rest. Starting the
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
  // The pieces know the 8051's names only.
  s.names_8052 = options.names_8052;
  if (options.names_8052) options.serial = true;
  std::size_t size = options.serial ? 0 : bytes_left(*in);
  auto helpers = std::make_unique<PieceHelpers>(helpers_for(size, options));
  std::string text;
  if (!read_source(s, *in, source, text)) return 1;
  in.reset();
  if (!options.serial && size == 0) helpers = std::make_unique<PieceHelpers>(helpers_for(text.size(), options));
  Outputs outputs(s, names, error_name);
  for (const OutputFile& out : outputs.files) {
    if (out.name && s.io.files->same_file(source, *out.name)) {
      *s.io.diag << "kasm51: the " << out.what << " '" << *out.name
                 << "' is the source file; refusing to overwrite it\n";
      return 1;
    }
  }
  if (!outputs_are_distinct(s, outputs.files)) return 1;
  // The console text goes to the standard output: an output written there
  // too would be mixed into it (and emptied with what the stream held).
  for (const OutputFile& out : outputs.files) {
    const int stream = out.name ? s.io.files->standard_stream(*out.name) : 0;
    if (stream == 0) continue;
    *s.io.diag << "kasm51: the " << out.what << " '" << *out.name << "' is the "
               << (stream == 1 ? "standard output" : "standard error") << "; refusing to write it\n";
    return 1;
  }
  s.object_named = names.object.has_value();
  if (!create_outputs(s, outputs)) return 1;

  bool reported = false;  // the report of a clean pass 2 is written
  Pass2Pieces pass2_pieces(text, options, *helpers);
  Pass1Pieces pass1_pieces(text, options, *helpers, pass2_pieces);
  for (uint16_t pass : {kPassOne, kPassTwo}) {
    s.pass = pass;
    s.work_buf.clear();
    if (s.pass != kPassOne && s.object_named) write_object_header(s);
    // Each pass begins on line 1 at counter 0, no record waiting and no
    // list going on; the object file's address stays where pass 1 left it.
    LineCursor start;
    start.object_address = s.cursor.object_address;
    s.cursor = std::move(start);
    s.end_pending = true;
    print(s, kPassMessages[s.pass]);
    const std::size_t from = s.pass == 0 ? pass1_pieces.assemble(s) : pass2_pieces.assemble(s);
    SourceReader reader(std::string_view(text).substr(from));
    while (s.keep_reading && reader.next_line(s.line_buf)) {
      assemble_source_line(s);
      if (s.pass == 0) pass2_pieces.after_line(s, from + reader.offset());
    }
    // A write that failed is told before the summary can say "no error".
    if (!outputs_written(s, outputs)) return finish(s, outputs, 1);
    if (s.pass != kRunStopped) print_summary(s);
    if (!s.no_error) return finish(s, outputs, 1);
    if (s.pass == kRunStopped) break;  // BAD ORG
    if (s.pass == kPassTwo) {
      write_report(s);
      reported = true;
    }
    if (s.end_pending) report_error(s, err::kEndMissing);
  }
  // Only "BAD ORG" stops the run without an error: the object file is
  // then empty, and the run has failed.
  const int status = s.pass == kRunStopped ? 1 : 0;
  // Every output is closed, and sound, before the printer question: a
  // printer that takes its time holds up no file.
  std::unique_ptr<KeptText> listing;
  if (!close_outputs(s, outputs, &listing)) return 1;
  if (reported) offer_printer_copy(s, listing.get());
  return status;
}

}  // namespace kasm51
