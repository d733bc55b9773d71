// The machine's history (src/sim/undo_log.h) measured: the same program
// run for the same instructions through the session plainly, with each
// instruction's changes recorded (the trace's path), and with the
// history kept; then the history's bytes per instruction and the time of
// a step back. Built by bench/history.sh against the library.
//
//   history PROGRAM.asm INSTRUCTIONS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/session.h"
#include "tools/sim_program.h"

using namespace kasm51;

namespace {

double seconds_of(sim::Session& s, uint64_t steps) {
  sim::RunRequest request;
  request.steps = steps;
  const auto start = std::chrono::steady_clock::now();
  s.begin(request);
  // In slices, as a debugger runs between its messages.
  while (s.resume(sim::Slice{100000, 0}) == sim::Stop::kSteps && s.running()) {
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: history PROGRAM.asm INSTRUCTIONS\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SimProgram program;
  std::string error;
  if (!in || !read_program(argv[1], text, program, error)) {
    std::fprintf(stderr, "history: %s\n%s", error.c_str(), program.console.c_str());
    return 1;
  }
  const uint64_t steps = std::strtoull(argv[2], nullptr, 10);
  double plain = 0, traced = 0, kept = 0;
  std::size_t held = 0, records = 0, used = 0;
  double back = 0, slowest = 0;
  {
    sim::Session s;
    s.load(program.segments);
    plain = seconds_of(s, steps);
  }
  {
    sim::Session s;
    s.load(program.segments);
    s.record_changes(true);
    traced = seconds_of(s, steps);
  }
  {
    sim::Session s;
    s.load(program.segments);
    s.keep_history(true);
    kept = seconds_of(s, steps);
    held = s.history()->held();
    used = s.history()->used();
    records = s.history()->records();
    const uint64_t n = std::min<uint64_t>(records, 1000000);
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < n; ++i) {
      const auto one = std::chrono::steady_clock::now();
      s.step_back();
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - one).count());
    }
    back = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(n);
  }
  const double rate_plain = static_cast<double>(steps) / plain, rate_kept = static_cast<double>(steps) / kept;
  std::printf("%s: %llu instructions\n", argv[1], static_cast<unsigned long long>(steps));
  std::printf("  plain run       %8.1f M instructions/s\n", rate_plain / 1e6);
  std::printf("  changes traced  %8.1f M instructions/s\n", static_cast<double>(steps) / traced / 1e6);
  std::printf("  history kept    %8.1f M instructions/s (%.2f of the plain run)\n", rate_kept / 1e6,
              rate_kept / rate_plain);
  std::printf("  history         %zu instructions back in %.1f MiB held (%.1f bytes an instruction)\n", records,
              static_cast<double>(held) / (1 << 20), static_cast<double>(used) / static_cast<double>(records));
  std::printf("  a step back     %.0f ns on average, the slowest %.2f ms\n", back * 1e9, slowest * 1e3);
  return 0;
}
