// LprPrinter: the printer copy through a pipe to a spawned lpr.
#include "base/lpr_printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <streambuf>

extern char** environ;

namespace kasm51 {

namespace {

// Buffers the copy and writes it to lpr's standard input. While it lives,
// SIGPIPE is ignored, so that a write after lpr has exited fails with EPIPE
// instead of ending the assembler; its destruction sends the rest, closes
// the pipe, waits for lpr and restores SIGPIPE.
class LprBuf : public std::streambuf {
 public:
  LprBuf(int fd, pid_t pid, const struct sigaction& old_pipe)
      : fd_(fd), pid_(pid), old_pipe_(old_pipe) {
    setp(buf_, buf_ + sizeof buf_);
  }
  LprBuf(const LprBuf&) = delete;
  LprBuf& operator=(const LprBuf&) = delete;

  ~LprBuf() override {
    drain();
    ::close(fd_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ::sigaction(SIGPIPE, &old_pipe_, nullptr);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  // Writes what is buffered. After the first failure everything is
  // dropped and false is returned.
  bool drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(buf_, buf_ + sizeof buf_);
    while (left != 0 && !failed_) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return !failed_;
  }

  int fd_;
  pid_t pid_;
  struct sigaction old_pipe_;
  bool failed_ = false;
  char buf_[4096];
};

class LprStream : public std::ostream {
 public:
  LprStream(int fd, pid_t pid, const struct sigaction& old_pipe)
      : std::ostream(nullptr), buf_(fd, pid, old_pipe) {
    rdbuf(&buf_);
  }

 private:
  LprBuf buf_;
};

// Starts lpr with `read_end` as its standard input and SIGPIPE at its
// default. Returns 0 or the error of posix_spawnp.
int spawn_lpr(int read_end, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, read_end, STDIN_FILENO);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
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
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &old);
  return std::make_unique<LprStream>(fds[1], pid, old);
}

}  // namespace kasm51
