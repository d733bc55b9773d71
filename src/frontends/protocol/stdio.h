// The protocol front ends' standard input and output: the byte source
// the message reader reads, whether more input waits, and a checked write
// of a framed message. Reads standard input, writes standard output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/message_reader.h"

namespace kasm51::protocol {

// Standard input, read as it comes (a read error ends the input).
class StdinSource : public ByteSource {
 public:
  std::size_t read(char* buffer, std::size_t max) override;
};

// True when more input can be read at once.
bool input_waiting();
// All of `bytes` to standard output; false when a write failed.
bool write_all(std::string_view bytes);
// One message: its header ("Content-Length: N", an empty line) and body.
bool write_message(const std::string& body);

}  // namespace kasm51::protocol
