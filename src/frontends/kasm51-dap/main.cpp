// kasm51-dap: the debug adapter on standard input and output. Reads
// messages and hands them to the adapter; while the program runs, runs it
// in slices and looks at the input between two, so that pause and new
// breakpoints are heard during a run.
#include <signal.h>

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "adapter.h"
#include "base/files.h"
#include "protocol/message_reader.h"
#include "protocol/stdio.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: kasm51-dap\n"
    "       kasm51-dap --help | --version\n"
    "The debug adapter of kasm51, for editors: speaks the Debug Adapter\n"
    "Protocol over standard input and output, and runs an 8051 program (a\n"
    "source, assembled in memory, an object file or Intel HEX) on kasm51's\n"
    "simulator: breakpoints, steps forwards and back, the registers, memory,\n"
    "disassembly, expressions and the serial line.\n";

}  // namespace

int main(int argc, char** argv) {
  kasm51::ensure_standard_streams();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "kasm51-dap " << KASM51_VERSION << "\n";
      return 0;
    }
    std::cerr << "kasm51-dap: unknown argument '" << arg << "'\n"
              << "Usage: kasm51-dap (kasm51-dap --help tells more)\n";
    return 1;
  }
  // A client that goes away must not kill the adapter in a write.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    using kasm51::protocol::ReadStatus;
    kasm51::dap::Adapter adapter(
        [](const nlohmann::json& message) { return kasm51::protocol::write_message(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); });
    kasm51::protocol::StdinSource source;
    kasm51::protocol::MessageReader reader(source);
    while (!adapter.done()) {
      if (adapter.running() && !reader.buffered() && !kasm51::protocol::input_waiting()) {
        adapter.run_slice();
        continue;
      }
      const kasm51::protocol::ReadResult read = reader.next();
      if (read.status == ReadStatus::kEnd) break;
      if (read.status != ReadStatus::kMessage) {
        adapter.refuse(read.problem);
        continue;
      }
      if (kasm51::protocol::nesting_depth(read.body, kasm51::protocol::kMaxDepth) > kasm51::protocol::kMaxDepth) {
        adapter.refuse("the body nests arrays and objects more than " + std::to_string(kasm51::protocol::kMaxDepth) +
                       " deep");
        continue;
      }
      const nlohmann::json message = nlohmann::json::parse(read.body, nullptr, false);
      if (message.is_discarded()) {
        adapter.refuse("the body is not JSON");
        continue;
      }
      adapter.handle(message);
    }
    return adapter.failed() ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "kasm51-dap: " << e.what() << '\n';
    return 1;
  }
}
