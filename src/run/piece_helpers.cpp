// PieceHelpers over std::thread, a mutex and condition variables.
#include "run/piece_helpers.h"

#if KASM51_THREADS

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace kasm51 {

std::size_t helpers_for(std::size_t text_size) {
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t pieces = std::min({threads, kMaxPieces, text_size / kPieceBytes});
  return pieces > 1 ? pieces - 1 : 0;
}

struct PieceHelpers::Impl {
  std::size_t wanted = 0;
  std::thread first;  // starts the others, then is one of them

  std::mutex mutex;
  std::condition_variable ready, wake, done;
  bool started = false;
  std::size_t helpers = 0;  // once started
  bool quit = false;
  unsigned batch = 0;  // counts the batches handed out
  std::vector<std::function<void()>> jobs;
  std::vector<char> finished;  // by job
  std::size_t running = 0;

  void helper(std::size_t index) {
    unsigned seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return quit || batch != seen; });
      if (quit) return;
      seen = batch;
      if (index >= jobs.size()) continue;
      std::function<void()> job = std::move(jobs[index]);
      lock.unlock();
      job();
      lock.lock();
      finished[index] = 1;
      --running;
      done.notify_all();
    }
  }

  void start_others() {
    std::vector<std::thread> others;
    try {
      while (others.size() + 1 < wanted) others.emplace_back(&Impl::helper, this, others.size() + 1);
    } catch (const std::exception&) {
      // Fewer helpers: the pieces make do.
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      helpers = others.size() + 1;
      started = true;
    }
    ready.notify_all();
    helper(0);
    for (std::thread& t : others) t.join();
  }
};

PieceHelpers::PieceHelpers(std::size_t wanted) : impl_(std::make_unique<Impl>()) {
  impl_->wanted = wanted;
  if (wanted == 0) {
    impl_->started = true;
    return;
  }
  try {
    impl_->first = std::thread(&Impl::start_others, impl_.get());
  } catch (const std::exception&) {
    impl_->started = true;  // no thread to be had: no helpers
  }
}

PieceHelpers::~PieceHelpers() {
  release();
  if (impl_->first.joinable()) impl_->first.join();
}

void PieceHelpers::release() {
  wait();
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->quit = true;
  }
  impl_->wake.notify_all();
}

std::size_t PieceHelpers::count() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->ready.wait(lock, [&] { return impl_->started; });
  return impl_->helpers;
}

void PieceHelpers::start(std::vector<std::function<void()>> jobs) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->jobs = std::move(jobs);
    impl_->finished.assign(impl_->jobs.size(), 0);
    impl_->running = impl_->jobs.size();
    ++impl_->batch;
  }
  impl_->wake.notify_all();
}

void PieceHelpers::wait_for(std::size_t job) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->done.wait(lock, [&] { return job >= impl_->finished.size() || impl_->finished[job] != 0; });
}

void PieceHelpers::wait() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->done.wait(lock, [&] { return impl_->running == 0; });
}

}  // namespace kasm51

#else  // no threads

namespace kasm51 {

struct PieceHelpers::Impl {};

std::size_t helpers_for(std::size_t) { return 0; }
PieceHelpers::PieceHelpers(std::size_t) {}
PieceHelpers::~PieceHelpers() = default;
std::size_t PieceHelpers::count() { return 0; }
void PieceHelpers::start(std::vector<std::function<void()>> jobs) {
  for (auto& job : jobs) job();  // never called with jobs: count() is 0
}
void PieceHelpers::wait_for(std::size_t) {}
void PieceHelpers::wait() {}
void PieceHelpers::release() {}

}  // namespace kasm51

#endif
