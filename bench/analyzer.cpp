// The page's logic analyzer measured (src/frontends/web/web_analyzer.h):
// one program run for the same instructions through the session, by
// turns, plainly (the page's machine without the analyzer), with an empty
// board's link writing a VCD trace (kasm51-sim --vcd's path), and with the
// analyzer recording into its pin history (the page's path); then the
// history's changes and bytes, the time of a window of the whole
// recording and of a narrow one (what the view asks each frame), and of
// the VCD export. Built by bench/analyzer.sh against the library.
//
//   analyzer PROGRAM.asm INSTRUCTIONS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/machine_link.h"
#include "sim/session.h"
#include "tools/sim_program.h"
#include "web_analyzer.h"

using namespace kasm51;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double run(sim::Session& s, uint64_t steps) {
  sim::RunRequest request;
  request.steps = steps;
  const auto start = Clock::now();
  s.begin(request);
  // In slices of about the page's size.
  while (s.resume(sim::Slice{200000, 0}) == sim::Stop::kSteps && s.running()) {
  }
  return since(start);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: analyzer PROGRAM.asm INSTRUCTIONS\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SimProgram program;
  std::string error;
  if (!in || !read_program(argv[1], text, program, error)) {
    std::fprintf(stderr, "analyzer: %s\n%s", error.c_str(), program.console.c_str());
    return 1;
  }
  const uint64_t steps = std::strtoull(argv[2], nullptr, 10);
  std::vector<double> plain, vcd, recorded;
  std::size_t vcd_bytes = 0;
  std::size_t kept = 0;
  uint64_t dropped = 0, cycles = 0;
  double whole = 0, narrow = 0, exported = 0;
  std::size_t exported_bytes = 0;
  for (int round = 0; round < 3; ++round) {
    {
      sim::Session s;
      s.load(program.segments);
      plain.push_back(run(s, steps));
    }
    {
      sim::Session s;
      s.load(program.segments);
      board::Board board;
      board::VcdTrace trace;
      board::BoardLink link(board, &trace);
      s.attach(&link);
      vcd.push_back(run(s, steps));
      vcd_bytes = trace.text().size();
    }
    {
      sim::Session s;
      s.load(program.segments);
      web::PinRecorder recorder;
      recorder.record(s, true);
      recorded.push_back(run(s, steps));
      const board::PinHistory& h = recorder.history();
      kept = h.size();
      dropped = h.dropped();
      cycles = s.state().cycles;
      if (round == 2 && kept > 0) {
        const uint64_t from = h.at(0).cycle, to = cycles + 1;
        auto start = Clock::now();
        std::size_t rows = 0;
        for (int i = 0; i < 100; ++i) rows += web::window_bytes(h, from, to, 0xFFFFFFFF, 3, 1500).size();
        whole = since(start) / 100;
        const uint64_t span = std::max<uint64_t>((to - from) / 1000, 100);
        start = Clock::now();
        for (int i = 0; i < 100; ++i) rows += web::window_bytes(h, to - span, to, 0xFFFFFFFF, 3, 1500).size();
        narrow = since(start) / 100;
        start = Clock::now();
        exported_bytes = h.vcd(12e6).size();
        exported = since(start);
        if (rows == 0) return 1;
      }
    }
  }
  const double m = static_cast<double>(steps) / 1e6;
  std::printf("%s: %.1f M instructions/s plainly, %.1f with a VCD trace (%zu bytes), %.1f recording\n", argv[1],
              m / median(plain), m / median(vcd), vcd_bytes, m / median(recorded));
  std::printf("  %llu cycles: %zu changes kept (%.1f MiB), %llu dropped; a window of the whole %.3f ms, "
              "of the newest thousandth %.3f ms; the VCD export %.1f ms (%zu bytes)\n",
              static_cast<unsigned long long>(cycles), kept, static_cast<double>(kept) * sizeof(board::PinChange) / 1048576.0,
              static_cast<unsigned long long>(dropped), whole * 1e3, narrow * 1e3, exported * 1e3, exported_bytes);
  return 0;
}
