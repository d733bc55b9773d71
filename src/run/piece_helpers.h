// The helper threads that assemble pieces of a pass (run/pass1_pieces.h,
// run/pass2_pieces.h). They are started once per run, before the source
// is read, since starting a thread takes a while; then each batch of jobs
// is handed to them, a helper taking the next job as soon as it is free,
// and they wait for the next batch. Without threads (as under emscripten)
// there are no helpers and every pass is serial.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "run/run_options.h"

namespace kasm51 {

// The lengths of a pass's pieces, in shares of the whole: the first
// `first` sixteenths as long as each of the others.
class PieceShares {
 public:
  PieceShares(std::size_t count, std::size_t first) : first_(first), total_(first + 16 * (count - 1)) {}
  // Where piece i ends in a whole of `whole`: the part pieces 0 to i take.
  std::size_t end_of(std::size_t i, std::size_t whole) const {
    return static_cast<std::size_t>(uint64_t{whole} * (first_ + 16 * i) / total_);
  }

 private:
  std::size_t first_, total_;
};

// How many helpers a source of this size is worth: as many as the pieces
// the options allow, but one processor fewer than the run may use (its
// affinity mask, not the machine's count).
std::size_t helpers_for(std::size_t text_size, const RunOptions& options);

// The processors this run may use: 1 where that cannot be told.
std::size_t usable_processors();

class PieceHelpers {
 public:
  // Starts up to `wanted` helpers (fewer when threads cannot be had); they
  // start one another, so that this returns at once.
  explicit PieceHelpers(std::size_t wanted);
  ~PieceHelpers();  // ends them; a batch still running is waited for

  PieceHelpers(const PieceHelpers&) = delete;
  PieceHelpers& operator=(const PieceHelpers&) = delete;

  // How many helpers there are, or will be once they have all started.
  std::size_t count();

  // Hands out a batch of jobs and returns at once. Each helper takes the
  // first job no one has taken yet, as soon as it is free (a helper still
  // starting takes one once it has started), but at most `window` jobs
  // ahead of those the caller has retired: what a job leaves waits for the
  // caller, and so takes memory until then. The previous batch must be
  // done. After the `last` batch a helper that finds no job left ends at
  // once (ending a thread takes a while too, best done meanwhile).
  void start(std::vector<std::function<void()>> jobs, bool last = false, std::size_t window = SIZE_MAX);

  // The caller has taken over the results of the first `jobs` jobs.
  void retire(std::size_t jobs);

  // Waits until job i of the batch is done; a job no helper has taken yet
  // is done here, on the caller's thread. When the job has thrown
  // (std::bad_alloc), throws that here, on the caller's thread.
  void wait_for(std::size_t job);
  // Waits until the jobs helpers have taken are done, and drops the others:
  // for a batch whose results are no longer wanted.
  void wait();

  // Tells the helpers that no batch follows, once the last is done, so
  // that they end while the run goes on.
  void release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kasm51
