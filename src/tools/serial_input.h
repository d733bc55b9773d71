// kasm51-sim's --serial-in read as the program takes it: a file, a FIFO,
// a terminal or standard input, through a buffer of fixed size, so that a
// FIFO or a terminal starts the run at once (a person can type to the
// running program) and an endless input (/dev/zero) or a large file takes
// no more memory than the buffer. Owns the descriptor it opens; reads it
// only when the machine asks for a character (sim::SerialSource).
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "sim/machine.h"

namespace kasm51 {

class SerialInput final : public sim::SerialSource {
 public:
  SerialInput() = default;
  SerialInput(const SerialInput&) = delete;
  SerialInput& operator=(const SerialInput&) = delete;
  ~SerialInput() override;

  // Opens `path` for reading without waiting for a writer (a FIFO). False,
  // with the reason, when it cannot be opened or is a directory.
  bool open(const std::string& path, std::string& reason);
  // Reads a descriptor the caller owns (standard input), never waiting on it.
  void use_descriptor(int fd);
  // Reads a stream (one in memory): each read may wait for its bytes.
  void use_stream(std::istream& in);
  // Two bytes a character: the byte, then its ninth bit (the low bit).
  void set_nine_bit(bool nine) { nine_bit_ = nine; }

  int32_t next() override;
  // The reason a read failed ("" if none did): the input then ended there.
  const std::string& error() const { return error_; }

 private:
  // More bytes into the buffer: false when none are there now (`ended_`
  // says whether ever).
  bool fill();
  int byte();  // the next byte, or -1 when none is there now

  int fd_ = -1;
  bool own_fd_ = false;
  std::istream* stream_ = nullptr;
  bool nine_bit_ = false;
  bool ended_ = false;
  int low_ = -1;           // with nine_bit_: a character's byte whose ninth bit is still to come
  uint32_t idle_asks_ = 0;  // asks answered "not yet" without looking again
  std::size_t at_ = 0, size_ = 0;
  std::string error_;
  std::array<char, 65536> buffer_{};
};

}  // namespace kasm51
