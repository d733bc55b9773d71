// Recorder: what a state shares with others, heard where it happens. A
// state with a recorder bound (AsmState::recorder) tells it of each name
// looked up or defined, each error, each origin set, each location counter
// set by ORG and each EQU definition, each at the one place where it is
// made, before it is made; the recorder may take it over. An ordinary run
// binds none, so each call costs a null check. (The run floor's recorders
// are in src/run/.)
#pragma once

#include <cstdint>
#include <string_view>

namespace kasm51 {

struct AsmState;

class Recorder {
 public:
  // The state whose symbol and EQU tables this state reads (and never
  // changes), or null when it reads its own.
  explicit Recorder(const AsmState* tables_of) : tables_of_(tables_of) {}
  const AsmState* tables_of() const { return tables_of_; }

  // A name about to be looked up, or defined (`define`), with `value` as
  // its value: the location counter, or the value of a DATA name
  // (`fixed`). True when the recorder answered it with `result`; false
  // when the state's own table is to answer.
  virtual bool name(AsmState& s, std::string_view name, bool define, uint16_t value, bool fixed,
                    uint16_t& result) = 0;
  // An error about to be written (no_error and error_count already tell
  // it): true when the recorder took it, and nothing is written.
  virtual bool error(AsmState& s, int16_t code) = 0;
  // An ORG about to set the origin to `address`: true when taken.
  virtual bool origin(AsmState& s, uint16_t address) = 0;
  // ORG has set the location counter to an address of its own.
  virtual void counter_set(AsmState& s) = 0;
  // An EQU about to be defined: true when it must not be, and the line is
  // void.
  virtual bool equ(AsmState& s) = 0;

 protected:
  ~Recorder() = default;

 private:
  const AsmState* tables_of_;
};

}  // namespace kasm51
