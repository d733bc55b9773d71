// PieceHelpers over POSIX threads, a mutex and condition variables.
#include "run/piece_helpers.h"

#if KASM51_THREADS

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kasm51 {

std::size_t helpers_for(std::size_t text_size) {
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t pieces = std::min({threads, kMaxPieces, text_size / kPieceBytes});
  return pieces > 1 ? pieces - 1 : 0;
}

struct PieceHelpers::Impl {
  std::mutex mutex;
  std::condition_variable wake, done, settled;
  // Starting a thread takes a while (on a virtual machine, waking an idle
  // processor more so), so the helpers start one another: each new helper
  // starts more while any are still to be started, and their number
  // doubles on the way. Meanwhile the jobs wait for whoever is free.
  std::size_t to_start = 0;  // helpers not yet begun to be started
  std::size_t starting = 0;  // being started: not yet in `threads`
  std::size_t expected = 0;  // helpers there are or will be
  std::vector<pthread_t> threads;
  bool quit = false;
  bool last = false;  // the batch handed out is the last

  enum JobState : char { kWaiting, kTaken, kDone };
  std::vector<std::function<void()>> jobs;
  std::vector<JobState> state;  // by job
  std::size_t next = 0;         // no job before it waits
  std::size_t unfinished = 0;   // jobs taken and not done

  // Under the lock: the first job still waiting, taken, or none.
  bool take(std::size_t& job) {
    while (next < jobs.size() && state[next] != kWaiting) ++next;
    if (next == jobs.size()) return false;
    job = next++;
    state[job] = kTaken;
    ++unfinished;
    return true;
  }

  // Runs a taken job; the lock is held before and after.
  void run(std::unique_lock<std::mutex>& lock, std::size_t job) {
    std::function<void()> work = std::move(jobs[job]);
    lock.unlock();
    work();
    lock.lock();
    state[job] = kDone;
    --unfinished;
    done.notify_all();
  }

  // Starts one more helper, if any is still to be started; false if none
  // was.
  bool start_one() {
    std::unique_lock<std::mutex> lock(mutex);
    if (to_start == 0) return false;
    --to_start;
    ++starting;
    lock.unlock();
    pthread_t thread;
    const bool made = start_thread(thread);
    lock.lock();
    --starting;
    if (made) {
      threads.push_back(thread);  // room was made for it
    } else {
      // No more threads to be had: the pieces make do with fewer helpers.
      to_start = 0;
      expected = threads.size() + starting;
    }
    if (starting == 0 && to_start == 0) settled.notify_all();
    return to_start != 0;
  }

  // A helper's stack. The assembler needs a few tens of kilobytes; a
  // stack this small, unlike one of the default 8 MiB, stays in the C
  // library's cache of stacks when its thread ends, where freeing each
  // would cost a system call at the end of the run.
  static constexpr std::size_t kStackBytes = 1 << 20;

  bool start_thread(pthread_t& thread) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const bool made = pthread_attr_setstacksize(&attr, kStackBytes) == 0 &&
                      pthread_create(&thread, &attr, &Impl::thread_main, this) == 0;
    pthread_attr_destroy(&attr);
    return made;
  }

  static void* thread_main(void* impl) {
    static_cast<Impl*>(impl)->helper();
    return nullptr;
  }

  void helper() {
    while (start_one()) {
    }
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      std::size_t job = 0;
      bool got = false;
      wake.wait(lock, [&] { return quit || (got = take(job)) || last; });
      if (!got) return;  // nothing is left to do, nor will be
      run(lock, job);
    }
  }
};

PieceHelpers::PieceHelpers(std::size_t wanted) : impl_(std::make_unique<Impl>()) {
  impl_->to_start = impl_->expected = wanted;
  impl_->threads.reserve(wanted);  // so that keeping a started thread cannot fail
  // The first few are started from here: the very first thread of a
  // process is slow to begin, and the others should not wait for it.
  for (int i = 0; i < 3 && impl_->start_one(); ++i) {
  }
}

PieceHelpers::~PieceHelpers() {
  release();
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->settled.wait(lock, [&] { return impl_->starting == 0; });
  lock.unlock();
  for (pthread_t t : impl_->threads) pthread_join(t, nullptr);
}

void PieceHelpers::release() {
  wait();
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->quit = true;
    impl_->to_start = 0;  // no helper is needed any more
  }
  impl_->wake.notify_all();
}

std::size_t PieceHelpers::count() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->expected;
}

void PieceHelpers::start(std::vector<std::function<void()>> jobs, bool last) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->last = last;
    impl_->jobs = std::move(jobs);
    impl_->state.assign(impl_->jobs.size(), Impl::kWaiting);
    impl_->next = 0;
  }
  impl_->wake.notify_all();
}

void PieceHelpers::wait_for(std::size_t job) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (job >= impl_->state.size()) return;
  if (impl_->state[job] == Impl::kWaiting) {
    impl_->state[job] = Impl::kTaken;
    ++impl_->unfinished;
    impl_->run(lock, job);
    return;
  }
  impl_->done.wait(lock, [&] { return impl_->state[job] == Impl::kDone; });
}

void PieceHelpers::wait() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  for (auto& st : impl_->state)
    if (st == Impl::kWaiting) st = Impl::kDone;  // dropped
  impl_->done.wait(lock, [&] { return impl_->unfinished == 0; });
}

}  // namespace kasm51

#else  // no threads

namespace kasm51 {

struct PieceHelpers::Impl {};

std::size_t helpers_for(std::size_t) { return 0; }
PieceHelpers::PieceHelpers(std::size_t) {}
PieceHelpers::~PieceHelpers() = default;
std::size_t PieceHelpers::count() { return 0; }
void PieceHelpers::start(std::vector<std::function<void()>> jobs, bool) {
  for (auto& job : jobs) job();  // never called with jobs: count() is 0
}
void PieceHelpers::wait_for(std::size_t) {}
void PieceHelpers::wait() {}
void PieceHelpers::release() {}

}  // namespace kasm51

#endif
