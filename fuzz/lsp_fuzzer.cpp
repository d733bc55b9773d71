// libFuzzer target: the language server's standard input. The first byte
// of the input chooses how the rest is read:
//   even  the rest is the byte stream itself, headers and all;
//   odd   the rest is a list of message bodies separated by the byte 1Eh,
//         each framed here with its right Content-Length, so that the
//         fuzzer reaches the messages' JSON and the documents in them.
// The stream is fed in small reads whose size also comes from the first
// byte. Besides the sanitizers' own checks, every message the server sends
// must be a JSON-RPC 2.0 object; a violation aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/message_reader.h"
#include "server.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "lsp_fuzzer: property violated: %s\n", what);
  std::abort();
}

class MemorySource : public kasm51::lsp::ByteSource {
 public:
  MemorySource(std::string_view bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  std::size_t read(char* buffer, std::size_t max) override {
    std::size_t n = std::min({max, step_, bytes_.size() - pos_});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t step_;
  std::size_t pos_ = 0;
};

std::string framed(std::string_view bodies) {
  std::string out;
  for (;;) {
    std::size_t end = bodies.find('\x1e');
    std::string_view body = bodies.substr(0, end);
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    if (end == std::string_view::npos) return out;
    bodies.remove_prefix(end + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string stream = (mode & 1) ? framed(rest) : std::string(rest);
  // Reads of 1 to 64 bytes, or all at once.
  const std::size_t step = (mode >> 1) % 65 == 0 ? stream.size() + 1 : (mode >> 1) % 65;

  MemorySource source(stream, step);
  // A small limit, so that the skipping of bodies too large is reached.
  kasm51::lsp::MessageReader reader(source, 4096);
  kasm51::lsp::Server server([](const std::string& body) {
    nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    require(!message.is_discarded(), "every message sent is JSON");
    require(message.is_object() && message.value("jsonrpc", "") == "2.0", "every message sent is JSON-RPC 2.0");
    require(message.contains("id") != message.contains("method"), "a response or a notification");
  });
  while (!server.exited()) {
    kasm51::lsp::ReadResult read = reader.next();
    if (read.status == kasm51::lsp::ReadStatus::kEnd) break;
    server.receive(read);
  }
  server.publish_pending();
  require(server.exit_status() == 0 || server.exit_status() == 1, "exit status 0 or 1");
  return 0;
}
