// Error reporting and the end-of-pass summary. Reads line_number, pass and
// symbol_list; writes error_count, no_error, keep_reading and pass, the
// console and the error file.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.h"

namespace kasm51 {

// Error codes. Any code outside 0..8 is the catch-all "program is too long".
namespace err {
inline constexpr int16_t kInvalidIdentification = 0;
inline constexpr int16_t kInvalidData = 1;
inline constexpr int16_t kUndefinedIdentification = 2;
inline constexpr int16_t kDefinedRepeated = 3;
inline constexpr int16_t kBadOperation = 4;
inline constexpr int16_t kBadOperand = 5;
inline constexpr int16_t kJumpOutOfPage = 6;
inline constexpr int16_t kBadAddress = 7;
inline constexpr int16_t kEndMissing = 8;  // silent
inline constexpr int16_t kProgramTooLong = -1;
}  // namespace err

// The message of an error code, as report_error writes it behind the line
// prefix ("bad operand"); "program is too long" outside 0..7 and 8.
std::string_view error_message(int16_t code);

// Reports one error at the current line: "%4d:  message" on the console and
// in the error file; counts it and clears no_error. Code 8 does nothing; a
// code outside 0..8 also clears keep_reading.
void report_error(AsmState& s, int16_t code);

// The end-of-pass summary: undefined names (which end the run), the symbol
// values after pass 2, and the error count. Returns error_count.
int32_t print_summary(AsmState& s);


}  // namespace kasm51
