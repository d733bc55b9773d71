// The slots of temporary files and the handler that removes them.
#include "base/temporary_files.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#define KASM51_SIGNALS 1
#include <signal.h>
#include <unistd.h>
#else
#define KASM51_SIGNALS 0
#endif

namespace kasm51 {

namespace {

// More than any program holds at once: a run of kasm51 replaces two
// outputs, kasm51-sim and kasm51-hex one each.
constexpr int kSlots = 16;
constexpr std::size_t kNameBytes = 4096;

enum : int { kFree, kBusy, kHeld };

// A slot is taken by moving it from kFree to kBusy, filled, then kHeld;
// the handler reads only a slot that is kHeld. std::atomic<int> is free of
// locks, which a handler needs.
struct Slot {
  std::atomic<int> state{kFree};
  char name[kNameBytes];
};

Slot slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

#if KASM51_SIGNALS
constexpr int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,
                           SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// Removes every temporary file, then lets the signal take its default
// action: installed with SA_RESETHAND, so raising it again ends the
// program by it once the handler returns (it is blocked until then).
extern "C" void remove_and_end(int signal) {
  const int saved = errno;
  for (Slot& slot : slots)
    if (slot.state.load(std::memory_order_acquire) == kHeld) ::unlink(slot.name);
  errno = saved;
  ::raise(signal);
}
#endif

}  // namespace

int remember_temporary(const std::string& name) {
  if (name.size() >= kNameBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    slots[i].state.store(kHeld, std::memory_order_release);
    return i;
  }
  return -1;
}

void forget_temporary(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].state.store(kFree, std::memory_order_release);
}

void remove_temporaries_on_signals() {
#if KASM51_SIGNALS
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  for (int signal : kEnding) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction on {};
    on.sa_handler = remove_and_end;
    sigfillset(&on.sa_mask);  // no second signal in the middle of it
    on.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &on, nullptr);
  }
#endif
}

}  // namespace kasm51
