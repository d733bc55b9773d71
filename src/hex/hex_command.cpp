// kasm51-hex: reads and checks an object file, then writes it as Intel HEX
// or as a raw image.
#include "hex/hex_command.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>

#include "base/files.h"
#include "base/version.h"
#include "hex/file_io.h"
#include "hex/intel_hex.h"
#include "hex/object_image.h"
#include "hex/srec.h"

namespace kasm51::hex {

const char kUsage[] =
    "Usage: kasm51-hex OBJECT HEXFILE\n"
    "       kasm51-hex --bin OBJECT BINFILE\n"
    "       kasm51-hex --srec OBJECT SRECFILE\n"
    "       kasm51-hex --help | --version\n"
    "Converts an object file written by kasm51 into Intel HEX (data records\n"
    "of 16 bytes from the start address, then the end-of-file record); with\n"
    "--bin into the raw image whose first byte belongs to the start address;\n"
    "with --srec into Motorola S-records (S0 header, S1 data records of 16\n"
    "bytes, S9 end). The output file is written only when the object file is\n"
    "sound.\n"
    "Exit status: 0 when the output file was written, 1 otherwise.\n";

namespace {

constexpr char kProgram[] = "kasm51-hex: ";

enum class Format { kIntelHex, kBinary, kSrec };

struct Options {
  bool help = false;
  bool version = false;
  Format format = Format::kIntelHex;
  int formats_named = 0;
  std::vector<std::string> files;
};

// Splits the arguments into options and file names; "--" ends the
// options. Returns false, with the fault in `fault`, on an unknown option.
bool parse_options(const std::vector<std::string>& args, Options& options, std::string& fault) {
  bool options_done = false;
  for (const std::string& arg : args) {
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--bin" || arg == "--srec") {
      options.format = arg == "--bin" ? Format::kBinary : Format::kSrec;
      ++options.formats_named;
    } else {
      fault = "unknown option '" + arg + "'";
      return false;
    }
  }
  return true;
}

int usage_error(std::ostream& err, const std::string& what) {
  err << kProgram << what << "\n"
      << "Usage: kasm51-hex [--bin | --srec] OBJECT OUTPUT (kasm51-hex --help tells more)\n";
  return 1;
}

// The image in the chosen format; an S-record header names the object file.
std::string converted(const ObjectImage& image, Format format, const std::string& input) {
  switch (format) {
    case Format::kBinary:
      return binary_image(image);
    case Format::kSrec:
      return motorola_srec(image, input.substr(input.rfind('/') + 1));
    case Format::kIntelHex:
      break;
  }
  return intel_hex(image);
}

int convert(const Options& options, std::ostream& err) {
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  if (input == output || same_file_on_disk(input, output)) {
    err << kProgram << output << ": is the object file itself; not overwritten\n";
    return 1;
  }
  std::string text, reason;
  if (!read_file_prefix(input, kMaxObjectText + 1, text, reason)) {
    err << kProgram << input << ": " << reason << "\n";
    return 1;
  }
  ObjectImage image;
  ObjectError error;
  if (!parse_object(text, image, error)) {
    err << kProgram << input << ": offset " << error.offset << ": " << error.message << "\n";
    return 1;
  }
  const std::string data = converted(image, options.format, input);
  if (!replace_file(output, data, reason)) {
    err << kProgram << output << ": " << reason << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int run_hex_command(const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err) {
  Options options;
  std::string fault;
  if (!parse_options(args, options, fault)) return usage_error(err, fault);
  if (options.help) {
    out << kUsage;
    return 0;
  }
  if (options.version) {
    out << "kasm51-hex " << kVersion << "\n";
    return 0;
  }
  if (options.formats_named > 1) return usage_error(err, "give at most one of --bin and --srec");
  if (options.files.size() != 2)
    return usage_error(err, options.files.size() < 2 ? "missing file operand"
                                                     : "too many file operands");
  try {
    return convert(options, err);
  } catch (const std::bad_alloc&) {
    // Memory ran out (a limit on the process's size): said with the file.
    err << kProgram << options.files[0] << ": " << std::strerror(ENOMEM) << "\n";
    return 1;
  }
}

}  // namespace kasm51::hex
