// A mutex and a condition variable that carry clang's thread-safety
// annotations, so that a field marked GUARDED_BY(mutex) is read and written
// only with that mutex held, and a function marked REQUIRES(mutex) is
// called only so (-Wthread-safety, in the clang build). Elsewhere the
// annotations are empty.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define KASM51_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KASM51_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) KASM51_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY KASM51_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) KASM51_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) KASM51_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) KASM51_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) KASM51_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KASM51_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace kasm51 {

class CondVar;

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

class CondVar {
 public:
  // Lets go of `mutex` until woken (or woken for nothing: callers wait in
  // a loop on their condition), and holds it again.
  void wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  void notify_all() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace kasm51
