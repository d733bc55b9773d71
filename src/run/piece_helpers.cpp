// PieceHelpers over POSIX threads, a mutex and condition variables.
#include "run/piece_helpers.h"

#if KASM51_THREADS

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "run/locking.h"

namespace kasm51 {

std::size_t usable_processors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// A helper's stack. The assembler needs a few tens of kilobytes; a stack
// this small, unlike one of the default 8 MiB, stays in the C library's
// cache of stacks when its thread ends, where freeing each would cost a
// system call at the end of the run.
constexpr std::size_t kStackBytes = 1 << 20;

// The address space the process takes now, or 0 when it cannot be told.
std::size_t address_space_taken() {
#if defined(__linux__)
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long pages = 0;
    const bool read = std::fscanf(f, "%lu", &pages) == 1;
    std::fclose(f);
    if (read) return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  }
#endif
  return 0;
}

// Whether the helpers' memory can be had beside the run's own, under a
// limit on the address space or the data segment: their stacks, and
// texts and notes of a few times their pieces' source. Where memory is
// that tight, a helper could take what the run itself needs, and an
// allocation that fails on the run's own state would be an assembly
// error ("program is too long") that the serial run would not have: the
// run stays serial, with a wide margin.
bool room_for_helpers(std::size_t helpers, std::size_t text_size) {
  std::size_t limit = SIZE_MAX;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit l {};
    if (getrlimit(resource, &l) == 0 && l.rlim_cur != RLIM_INFINITY)
      limit = std::min<std::size_t>(limit, static_cast<std::size_t>(l.rlim_cur));
  }
  if (limit == SIZE_MAX) return true;
  const std::size_t need = 2 * (helpers * (kStackBytes + (64u << 10)) + 8 * text_size) + (32u << 20);
  const std::size_t taken = address_space_taken();
  return limit > taken && limit - taken >= need;
}

}  // namespace

std::size_t helpers_for(std::size_t text_size, const RunOptions& options) {
  if (options.serial) return 0;
  const std::size_t pieces =
      std::min({usable_processors(), options.max_threads, text_size / options.piece_bytes()});
  const std::size_t helpers = pieces > 1 ? pieces - 1 : 0;
  return helpers != 0 && room_for_helpers(helpers, text_size) ? helpers : 0;
}

struct PieceHelpers::Impl {
  // A helper with nothing to take waits on a condition of its own, so that
  // each job that becomes free to take wakes one helper, not every one of
  // them: waking a thread costs the waker a system call (on a virtual
  // machine more), and the waker is mostly the run, as it retires a job.
  struct Sleeper {
    Impl* impl = nullptr;
    CondVar cv;
    bool woken = false;  // guarded by the mutex
  };

  Mutex mutex;
  CondVar done, settled;
  // One for each helper, made before any starts, and kept until the end.
  std::vector<std::unique_ptr<Sleeper>> sleepers;
  std::size_t started GUARDED_BY(mutex) = 0;  // sleepers handed to a thread
  std::vector<Sleeper*> idle GUARDED_BY(mutex);  // helpers waiting for a job
  std::vector<Sleeper*> waking;  // the caller's only: taken off `idle`, to be woken
  // Starting a thread takes a while (on a virtual machine, waking an idle
  // processor more so), so the helpers start one another: each new helper
  // starts more while any are still to be started, and their number
  // doubles on the way. Meanwhile the jobs wait for whoever is free.
  std::size_t to_start GUARDED_BY(mutex) = 0;  // helpers not yet begun to be started
  std::size_t starting GUARDED_BY(mutex) = 0;  // being started: not yet in `threads`
  std::size_t expected GUARDED_BY(mutex) = 0;  // helpers there are or will be
  std::vector<pthread_t> threads GUARDED_BY(mutex);
  bool quit GUARDED_BY(mutex) = false;
  bool last GUARDED_BY(mutex) = false;  // the batch handed out is the last

  enum JobState : char { kWaiting, kTaken, kDone };
  std::vector<std::function<void()>> jobs GUARDED_BY(mutex);
  std::vector<JobState> state GUARDED_BY(mutex);  // by job
  std::size_t next GUARDED_BY(mutex) = 0;         // no job before it waits
  std::size_t unfinished GUARDED_BY(mutex) = 0;   // jobs taken and not done
  // What each job of the batch threw, if anything (memory that ran out),
  // for wait_for to throw on the caller's thread: a helper's thread has
  // no one to catch it.
  std::vector<std::exception_ptr> faults GUARDED_BY(mutex);
  std::size_t retired GUARDED_BY(mutex) = 0;      // jobs whose results the caller has taken over
  std::size_t window GUARDED_BY(mutex) = 0;       // jobs a helper may take ahead of them

  // Whether a job still waits.
  bool waiting_left() REQUIRES(mutex) {
    while (next < jobs.size() && state[next] != kWaiting) ++next;
    return next < jobs.size();
  }

  // The first job still waiting, taken, or none (also when it is too far
  // ahead of the caller).
  bool take(std::size_t& job) REQUIRES(mutex) {
    if (!waiting_left() || next - retired >= window) return false;
    job = next++;
    state[job] = kTaken;
    ++unfinished;
    return true;
  }

  // Runs a taken job, without the lock meanwhile.
  void run(std::size_t job) REQUIRES(mutex) {
    std::function<void()> work = std::move(jobs[job]);
    mutex.unlock();
    std::exception_ptr failed;
    try {
      work();
    } catch (...) {
      failed = std::current_exception();
    }
    mutex.lock();
    faults[job] = failed;
    state[job] = kDone;
    --unfinished;
    done.notify_all();
  }

  // Starts one more helper, if any is still to be started; false if none
  // is left to start.
  bool start_one() EXCLUDES(mutex) {
    mutex.lock();
    if (to_start == 0) {
      mutex.unlock();
      return false;
    }
    --to_start;
    ++starting;
    Sleeper* sleeper = sleepers[started++].get();
    mutex.unlock();
    pthread_t thread;
    const bool made = start_thread(thread, sleeper);
    mutex.lock();
    --starting;
    if (made) {
      threads.push_back(thread);  // room was made for it
    } else {
      // No more threads to be had: the pieces make do with fewer helpers.
      to_start = 0;
      expected = threads.size() + starting;
    }
    if (starting == 0 && to_start == 0) settled.notify_all();
    const bool more = to_start != 0;
    mutex.unlock();
    return more;
  }

  bool start_thread(pthread_t& thread, Sleeper* sleeper) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const bool made = pthread_attr_setstacksize(&attr, kStackBytes) == 0 &&
                      pthread_create(&thread, &attr, &Impl::thread_main, sleeper) == 0;
    pthread_attr_destroy(&attr);
    return made;
  }

  static void* thread_main(void* sleeper) {
    Sleeper* me = static_cast<Sleeper*>(sleeper);
    me->impl->helper(*me);
    return nullptr;
  }

  void helper(Sleeper& me) EXCLUDES(mutex) {
    while (start_one()) {
    }
    MutexLock lock(mutex);
    for (;;) {
      std::size_t job = 0;
      while (!quit && !take(job)) {
        if (last && !waiting_left()) return;  // nothing is left to do, nor will be
        me.woken = false;
        idle.push_back(&me);
        while (!me.woken) me.cv.wait(mutex);
      }
      if (quit) return;
      // After the last job the idle helpers end now, while the run goes on
      // (ending a thread takes a while).
      for (; last && !idle.empty() && !waiting_left(); idle.pop_back()) {
        idle.back()->woken = true;
        idle.back()->cv.notify_all();
      }
      run(job);
    }
  }

  // Takes up to `count` helpers off the idle list, into `waking`, for the
  // caller to wake once it has let go of the lock (woken while it is held,
  // they would only wait for it, and the caller wake them twice).
  void take_idle(std::size_t count) REQUIRES(mutex) {
    for (; count != 0 && !idle.empty(); --count) {
      idle.back()->woken = true;
      waking.push_back(idle.back());
      idle.pop_back();
    }
  }
  void wake_taken() {
    for (Sleeper* s : waking) s->cv.notify_all();  // the one thread that waits on it
    waking.clear();
  }
};

PieceHelpers::PieceHelpers(std::size_t wanted) : impl_(std::make_unique<Impl>()) {
  {
    MutexLock lock(impl_->mutex);
    impl_->to_start = impl_->expected = wanted;
    // Room made ahead, so that keeping a started thread or an idle one
    // cannot fail.
    impl_->threads.reserve(wanted);
    impl_->idle.reserve(wanted);
    impl_->waking.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
      impl_->sleepers.push_back(std::make_unique<Impl::Sleeper>());
      impl_->sleepers.back()->impl = impl_.get();
    }
  }
  // The first few are started from here: the very first thread of a
  // process is slow to begin, and the others should not wait for it.
  for (int i = 0; i < 3 && impl_->start_one(); ++i) {
  }
}

PieceHelpers::~PieceHelpers() {
  release();
  std::vector<pthread_t> threads;
  {
    MutexLock lock(impl_->mutex);
    while (impl_->starting != 0) impl_->settled.wait(impl_->mutex);
    threads = impl_->threads;
  }
  for (pthread_t t : threads) pthread_join(t, nullptr);
}

void PieceHelpers::release() {
  wait();
  {
    MutexLock lock(impl_->mutex);
    impl_->quit = true;
    impl_->to_start = 0;  // no helper is needed any more
    impl_->take_idle(SIZE_MAX);
  }
  impl_->wake_taken();
}

std::size_t PieceHelpers::count() {
  MutexLock lock(impl_->mutex);
  return impl_->expected;
}

void PieceHelpers::start(std::vector<std::function<void()>> jobs, bool last, std::size_t window) {
  {
    MutexLock lock(impl_->mutex);
    impl_->last = last;
    impl_->retired = 0;
    impl_->window = window;
    impl_->jobs = std::move(jobs);
    impl_->faults.assign(impl_->jobs.size(), nullptr);
    impl_->state.assign(impl_->jobs.size(), Impl::kWaiting);
    impl_->next = 0;
    impl_->take_idle(std::min(window, impl_->jobs.size()));
  }
  impl_->wake_taken();
}

void PieceHelpers::retire(std::size_t jobs) {
  {
    MutexLock lock(impl_->mutex);
    if (jobs <= impl_->retired) return;
    // Each job that became free to take wakes one idle helper, if any.
    const std::size_t opened = jobs - impl_->retired;
    impl_->retired = jobs;
    if (!impl_->idle.empty() && impl_->waiting_left()) impl_->take_idle(opened);
  }
  impl_->wake_taken();
}

void PieceHelpers::wait_for(std::size_t job) {
  MutexLock lock(impl_->mutex);
  if (job >= impl_->state.size()) return;
  if (impl_->state[job] == Impl::kWaiting) {
    impl_->state[job] = Impl::kTaken;
    ++impl_->unfinished;
    impl_->run(job);
  }
  while (impl_->state[job] != Impl::kDone) impl_->done.wait(impl_->mutex);
  if (impl_->faults[job]) std::rethrow_exception(impl_->faults[job]);
}

void PieceHelpers::wait() {
  MutexLock lock(impl_->mutex);
  for (auto& st : impl_->state)
    if (st == Impl::kWaiting) st = Impl::kDone;  // dropped
  while (impl_->unfinished != 0) impl_->done.wait(impl_->mutex);
}

}  // namespace kasm51

#else  // no threads

namespace kasm51 {

struct PieceHelpers::Impl {};

std::size_t usable_processors() { return 1; }
std::size_t helpers_for(std::size_t, const RunOptions&) { return 0; }
PieceHelpers::PieceHelpers(std::size_t) {}
PieceHelpers::~PieceHelpers() = default;
std::size_t PieceHelpers::count() { return 0; }
void PieceHelpers::start(std::vector<std::function<void()>> jobs, bool, std::size_t) {
  for (auto& job : jobs) job();  // never called with jobs: count() is 0
}
void PieceHelpers::retire(std::size_t) {}
void PieceHelpers::wait_for(std::size_t) {}
void PieceHelpers::wait() {}
void PieceHelpers::release() {}

}  // namespace kasm51

#endif
