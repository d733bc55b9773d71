// Table-driven checks for the instruction encoders: one statement
// assembled on its own, its bytes as the object file would write them, its
// length code and its error messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace kasm51::testing {

inline const std::string kOperation = "bad operation";      // error 4
inline const std::string kOperand = "bad operand";          // error 5
inline const std::string kOutOfPage = "jump out of page";   // error 6
inline const std::string kAddress = "bad address";          // error 7
inline const std::string kIdentification = "invalid identification";  // error 0

// The bytes of a statement result, as "E5 E0": the layout of each length
// code. Empty for the codes that emit no instruction bytes.
inline std::string bytes_of(uint16_t code_word, int16_t length) {
  unsigned code = code_word;
  std::vector<unsigned> bytes;
  if (length == 1) {
    bytes = {code & 0xFFu};
  } else if (length == 2) {
    bytes = {code >> 8u, code & 0xFFu};
  } else if (length >= 3) {
    bytes = {length == 3 ? 0x02u : unsigned(length), code >> 8u, code & 0xFFu};
  }
  std::string text;
  for (unsigned b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", b);
    if (!text.empty()) text += ' ';
    text += hex;
  }
  return text;
}

// One statement and what it must give. `bytes` is not compared when it is
// null: after an error the code word is immaterial, only the length code
// (which still moves the location counter) and the messages count.
struct EncoderCase {
  const char* line;
  const char* bytes;
  int16_t length;
  std::vector<std::string> errors = {};
  uint16_t location = 0;
  uint16_t pass = 1;  // pass 2 unless told otherwise
};

// Assembles every case after the lines in `before` and checks it.
inline void check_cases(const std::vector<EncoderCase>& cases,
                        const std::vector<std::string>& before = {}) {
  for (const EncoderCase& c : cases) {
    LineResult r = assemble_one(c.line, c.location, c.pass, before);
    std::string where = std::string(c.line) + " (pass " + std::to_string(c.pass + 1) + ")";
    if (c.bytes != nullptr) {
      EXPECT_EQ(bytes_of(r.code_word, r.length_code), c.bytes) << where;
    }
    EXPECT_EQ(r.length_code, c.length) << where;
    EXPECT_EQ(r.errors, c.errors) << where;
  }
}

}  // namespace kasm51::testing
