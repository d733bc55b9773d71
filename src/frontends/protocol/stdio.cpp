// Standard input and output for the protocol front ends.
#include "protocol/stdio.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kasm51::protocol {

std::size_t StdinSource::read(char* buffer, std::size_t max) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, max);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return 0;  // a read error ends the input
  }
}

bool input_waiting() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool write_message(const std::string& body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed += body;
  return write_all(framed);
}

}  // namespace kasm51::protocol
