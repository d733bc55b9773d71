// kasm51-lsp: the language server on standard input and output. Reads
// messages, hands them to the server, and publishes diagnostics once the
// input has gone quiet, so that a burst of changes is assembled once.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "lang/language.h"
#include "protocol/message_reader.h"
#include "protocol/stdio.h"
#include "server.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: kasm51-lsp [--stdio]\n"
    "       kasm51-lsp --language | --help | --version\n"
    "The language server of kasm51, for editors: speaks the Language Server\n"
    "Protocol 3.17 over standard input and output. Each open document is\n"
    "assembled in memory by kasm51's own two passes as it changes; its errors\n"
    "are published as diagnostics, and hover, definition, references, rename,\n"
    "document symbols, completion and signature help answer from that\n"
    "assembly. Nothing is written to disk. --language prints the words and\n"
    "rules of the language as JSON, for an editor's highlighter.\n";

// The path of a file: URI ("file:///dir/a%20b.asm"), or empty.
std::string path_of(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!uri.starts_with(kScheme)) return {};
  uri.remove_prefix(kScheme.size());
  if (!uri.starts_with('/')) return {};  // a host other than this one
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

// The first n bytes of the file a URI names, read without blocking on a
// FIFO or a device: only a regular file is read.
std::string first_bytes(const std::string& uri, std::size_t n) {
  const std::string path = path_of(uri);
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    out.resize(n);
    ssize_t got = ::read(fd, out.data(), n);
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return out;
}

// The language as the library answers it (lang/language.h), as one JSON
// object: each word list an array, each rule a string (a regular
// expression of the ECMAScript syntax, read without regard to case, or a
// character), the label's length a number. An editor's build reads it to
// make its grammar, so that no editor holds a word list of its own.
std::string language_json() {
  namespace lang = kasm51::lang;
  const lang::LanguageWords w = lang::language_words();
  const auto text = [](char c) { return std::string(1, c); };
  const nlohmann::ordered_json out = {
      {"mnemonics", w.mnemonics},
      {"directives", w.directives},
      {"keywords", w.keywords},
      {"indirect", w.indirect},
      {"names", w.names},
      {"number", lang::kNumberRule},
      {"name", lang::kNameRule},
      {"blank", lang::kBlankRule},
      {"character", lang::kCharacterRule},
      {"here", text(lang::kHere)},
      {"separator", text(lang::kSeparator)},
      {"immediate", text(lang::kImmediate)},
      {"sign", lang::kSigns},
      {"comment", text(lang::kCommentStart)},
      {"label", text(lang::kLabelEnd)},
      {"labelLength", lang::kLabelLength},
  };
  return out.dump(2) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  kasm51::ensure_standard_streams();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--language") {
      // An editor's build reads it: a failed write must not pass unseen.
      kasm51::StreamCheck console(std::cout);
      std::cout << language_json();
      std::string reason;
      if (console.written(&reason)) return 0;
      std::cerr << "kasm51-lsp: standard output: " << reason << '\n';
      return 1;
    }
    if (arg == "--version") {
      std::cout << "kasm51-lsp " << KASM51_VERSION << "\n";
      return 0;
    }
    if (arg != "--stdio") {
      std::cerr << "kasm51-lsp: unknown argument '" << arg << "'\n"
                << "Usage: kasm51-lsp [--stdio] (kasm51-lsp --help tells more)\n";
      return 1;
    }
  }
  // A client that goes away must not kill the server in a write.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    bool output_ok = true;
    kasm51::protocol::StdinSource source;
    kasm51::lsp::MessageReader reader(source);
    bool ended = false;  // the end of input was read during a request
    kasm51::lsp::Server server(
        [&](const std::string& body) {
          output_ok = output_ok && kasm51::protocol::write_message(body);
        },
        first_bytes,
        [&] {
          // What has arrived during a long request, for its cancellation.
          while (!ended && (reader.buffered() || kasm51::protocol::input_waiting())) {
            kasm51::lsp::ReadResult read = reader.next();
            ended = read.status == kasm51::lsp::ReadStatus::kEnd;
            server.arrive(std::move(read));
          }
        });
    while (!server.exited() && output_ok) {
      if (server.has_pending() && !server.has_waiting() && !reader.buffered() && !kasm51::protocol::input_waiting())
        server.publish_pending();
      kasm51::lsp::ReadResult read = server.has_waiting() ? server.next_waiting() : reader.next();
      if (read.status == kasm51::lsp::ReadStatus::kEnd) break;
      server.receive(read);
    }
    // An answer that could not be written (the shutdown's included) fails.
    return output_ok ? server.exit_status() : 1;
  } catch (const std::exception& e) {
    std::cerr << "kasm51-lsp: " << e.what() << '\n';
    return 1;
  }
}
