// --serial-in through a fixed buffer, read as the machine asks.
#include "tools/serial_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

namespace kasm51 {

namespace {

// While nothing has come, the descriptor is looked at again only every so
// many asks: the machine asks at each tick while its receiver waits.
constexpr uint32_t kAsksBetweenLooks = 4096;

}  // namespace

SerialInput::~SerialInput() {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
}

bool SerialInput::open(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    reason = std::strerror(EISDIR);
    return false;
  }
  fd_ = fd;
  own_fd_ = true;
  return true;
}

void SerialInput::use_descriptor(int fd) { fd_ = fd; }

void SerialInput::use_stream(std::istream& in) { stream_ = &in; }

bool SerialInput::fill() {
  if (ended_) return false;
  at_ = size_ = 0;
  if (stream_) {
    stream_->read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    size_ = static_cast<std::size_t>(stream_->gcount());
    if (size_ == 0) ended_ = true;
    return size_ != 0;
  }
  if (fd_ < 0) {
    ended_ = true;
    return false;
  }
  if (idle_asks_ != 0) {
    --idle_asks_;
    return false;
  }
  // A FIFO without a writer yet, or a terminal with no line typed, has
  // nothing to read: the run goes on and looks again later.
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, 0);
  if (ready == 0 || (ready < 0 && errno == EINTR)) {
    idle_asks_ = kAsksBetweenLooks;
    return false;
  }
  const ssize_t n = ready < 0 ? -1 : ::read(fd_, buffer_.data(), buffer_.size());
  if (n > 0) {
    size_ = static_cast<std::size_t>(n);
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
    idle_asks_ = kAsksBetweenLooks;
    return false;
  }
  if (n < 0) error_ = std::strerror(errno);
  ended_ = true;
  return false;
}

int SerialInput::byte() {
  if (at_ == size_ && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[at_++]);
}

int32_t SerialInput::next() {
  if (!nine_bit_) {
    const int b = byte();
    if (b >= 0) return 0x100 | b;  // a plain byte: a ninth bit of 1
    return ended_ ? kEnd : kNotYet;
  }
  if (low_ < 0) low_ = byte();
  if (low_ < 0) return ended_ ? kEnd : kNotYet;
  const int ninth = byte();
  if (ninth < 0 && !ended_) return kNotYet;
  const int32_t character = low_ | (ninth < 0 ? 0x100 : (ninth & 1) << 8);  // a lone last byte: 1
  low_ = -1;
  return character;
}

}  // namespace kasm51
