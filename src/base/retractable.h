// Retractable: an output whose last bytes can be taken back. A long pass 2
// writes its pieces as they come in, before it knows that every piece
// holds (run/parallel_pass.h); when one does not, what was written of them
// is taken back and the serial pass goes on as if it never had been.
#pragma once

#include <cstdint>
#include <ostream>

namespace kasm51 {

class Retractable {
 public:
  // How many bytes have been written so far.
  virtual uint64_t written() const = 0;
  // Takes back every byte written behind `mark`, a count written() gave:
  // the output then holds what it held then, and goes on from there. False
  // when that failed; the output then fails, as after a failed write.
  virtual bool retract(uint64_t mark) = 0;
  // Whether this output can take bytes back at all.
  virtual bool can_retract() const { return true; }

 protected:
  ~Retractable() = default;
};

// The output as a Retractable, or null when its bytes cannot be taken back
// (a device, a pipe, a stream of another kind).
Retractable* retractable(std::ostream* out);

}  // namespace kasm51
