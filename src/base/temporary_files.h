// The temporary files that exist while an output is being written beside
// the file it replaces, so that a signal that ends the program removes
// them: the library's one piece of process-wide mutable state, since a
// signal handler reaches no state record. Fixed slots, each holding a
// name prepared before the file is made; the handler does nothing but
// unlink(2) them and end the program by the same signal, so that its exit
// status stays the signal's.
//
// FileReplacement (base/file_replacement.h) enters its temporary file here
// for as long as it exists; every program calls
// remove_temporaries_on_signals() once, at its start.
#pragma once

#include <string>

namespace kasm51 {

// Enters `name`, a temporary file just created. Returns the slot to forget
// it by, or -1 when every slot is taken or the name is too long (then a
// signal leaves that file behind).
int remember_temporary(const std::string& name);

// Forgets the temporary file of `slot` (from remember_temporary; -1 is
// nothing), once it is removed or renamed into place.
void forget_temporary(int slot);

// Sets the program up for the signals that end it: each one whose action
// is the default and which a handler can catch (hangup, interrupt, quit,
// a broken pipe, the alarms, termination, the user signals, the CPU limit)
// removes the temporary files first. A file that grows past the file-size
// limit no longer ends the program: the write fails with EFBIG ("File too
// large"), which the program reports. Signals already ignored stay
// ignored.
void remove_temporaries_on_signals();

}  // namespace kasm51
