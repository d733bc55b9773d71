// LprPrinter: the printer copy through a pipe to a spawned lpr.
#include "base/lpr_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>

extern char** environ;

namespace kasm51 {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, 0 when it has passed.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)) : 0;
}

// Buffers the copy and writes it to lpr's standard input, never waiting
// past the deadline for lpr to read. While it lives, SIGPIPE is ignored, so
// that a write after lpr has exited fails with EPIPE instead of ending the
// assembler; finish() sends the rest, closes the pipe, waits for lpr and
// restores SIGPIPE.
class LprBuf : public std::streambuf {
 public:
  LprBuf(int fd, pid_t pid, const struct sigaction& old_pipe, Clock::time_point deadline)
      : fd_(fd), pid_(pid), old_pipe_(old_pipe), deadline_(deadline) {
    setp(buf_, buf_ + sizeof buf_);
  }
  LprBuf(const LprBuf&) = delete;
  LprBuf& operator=(const LprBuf&) = delete;

  ~LprBuf() override { finish(0); }

  // Ends the copy; returns what went wrong, or the empty text. `timeout`
  // is the bound in seconds, for the message.
  std::string finish(int timeout) {
    if (fd_ < 0) return {};
    drain();
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    const bool exited = wait_for_lpr(&status);
    ::sigaction(SIGPIPE, &old_pipe_, nullptr);
    const std::string took = "it took " + std::to_string(taken_) + " of the " +
                             std::to_string(offered_) + " bytes of the copy";
    if (!exited) {
      return "lpr has not finished within " + std::to_string(timeout) +
             (timeout == 1 ? " second" : " seconds") + "; no longer waiting for it (" + took + ")";
    }
    std::string fault;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      fault = "lpr exited with status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      fault = "lpr was ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (taken_ != offered_) fault = (fault.empty() ? "lpr stopped reading" : fault) + ": " + took;
    return fault;
  }

 protected:
  // Once lpr takes no more, the rest of the copy is dropped, but counted
  // for finish() to tell.
  int_type overflow(int_type c) override {
    drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    drain();
    return 0;
  }

 private:
  // Writes what is buffered, waiting for room in the pipe until the
  // deadline. After the first failure everything is dropped (but counted)
  // and false is returned.
  bool drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(buf_, buf_ + sizeof buf_);
    offered_ += left;
    while (left != 0 && !failed_) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        struct pollfd room {fd_, POLLOUT, 0};
        const int ready = ::poll(&room, 1, ms_left(deadline_));
        if (ready == 0) failed_ = true;  // lpr reads no more in time
        continue;
      }
      if (n <= 0) {
        failed_ = true;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
      taken_ += static_cast<uint64_t>(n);
    }
    return !failed_;
  }

  // Waits for lpr until the deadline; true with its status when it ended.
  bool wait_for_lpr(int* status) {
    struct timespec pause {0, 1000000};  // 1 ms, growing to 50 ms
    for (;;) {
      const pid_t done = ::waitpid(pid_, status, WNOHANG);
      if (done == pid_) return true;
      if (done < 0 && errno != EINTR) return true;  // not ours to wait for
      if (ms_left(deadline_) == 0) return false;
      ::nanosleep(&pause, nullptr);
      pause.tv_nsec = std::min<long>(pause.tv_nsec * 2, 50000000);
    }
  }

  int fd_;
  pid_t pid_;
  struct sigaction old_pipe_;
  Clock::time_point deadline_;
  bool failed_ = false;
  uint64_t offered_ = 0;  // bytes of the copy
  uint64_t taken_ = 0;    // bytes lpr read of them
  char buf_[4096];
};

class LprStream : public std::ostream {
 public:
  LprStream(int fd, pid_t pid, const struct sigaction& old_pipe, Clock::time_point deadline)
      : std::ostream(nullptr), buf_(fd, pid, old_pipe, deadline) {
    rdbuf(&buf_);
  }
  std::string finish(int timeout) { return buf_.finish(timeout); }

 private:
  LprBuf buf_;
};

// Starts lpr with `read_end` as its standard input, and SIGPIPE and
// SIGXFSZ at their defaults (kasm51 ignores them: SIGPIPE while lpr runs,
// SIGXFSZ throughout). Returns 0 or the error of posix_spawnp.
int spawn_lpr(int read_end, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, read_end, STDIN_FILENO);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  char name[] = "lpr";
  char* argv[] = {name, nullptr};
  int rc = posix_spawnp(pid, name, &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

std::unique_ptr<std::ostream> LprPrinter::open(std::string* reason) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds_);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *reason = std::string("cannot make a pipe for lpr: ") + std::strerror(errno);
    return nullptr;
  }
  pid_t pid = 0;
  int rc = spawn_lpr(fds[0], &pid);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    *reason = std::string("cannot start lpr: ") + std::strerror(rc);
    return nullptr;
  }
  // Writes never block: drain() waits for room itself, up to the deadline.
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &old);
  return std::make_unique<LprStream>(fds[1], pid, old, deadline);
}

std::string LprPrinter::finish(std::unique_ptr<std::ostream> copy) {
  auto* lpr = dynamic_cast<LprStream*>(copy.get());
  return lpr ? lpr->finish(timeout_seconds_) : Printer::finish(std::move(copy));
}

}  // namespace kasm51
