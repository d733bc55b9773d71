// The library's own formatters and readers, for texts that editors show:
// a value as the symbol report writes it, a record's address and code
// fields as the listing writes them, a token's operand class, a number.
// Each works on a scratch state of its own, made once per LibraryFormat.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace kasm51 {
struct AsmState;
}

namespace kasm51::lang {

class LibraryFormat {
 public:
  LibraryFormat();
  ~LibraryFormat();
  LibraryFormat(const LibraryFormat&) = delete;
  LibraryFormat& operator=(const LibraryFormat&) = delete;

  // Upper-case hex digits without leading zeros (put_hex): "1A", "0".
  std::string hex(uint16_t value);
  // The value as a hexadecimal number the assembler reads, at least
  // `digits` digits: "0FDh", "30h"; "0030h" with 4 digits.
  std::string hex_literal(uint16_t value, std::size_t digits = 0);
  // A name's value as a number the assembler reads: a label's as an
  // address of 4 digits ("0030h"), a byte of 2 ("0Dh"), others of 4.
  std::string value_literal(uint16_t value, bool address);

  // The 17-character address and code fields of a record (list_prefix),
  // its trailing blanks dropped: "0030  758DFD".
  std::string listing_fields(uint16_t code, int16_t length, uint16_t address);

  // The class character of a token (classify_token), lower case assumed.
  char operand_class(std::string_view token);

  // The value of a numeric literal (parse_literal without a limit), or
  // none when the literal has an error.
  std::optional<uint16_t> number(std::string_view literal);

 private:
  std::ostringstream console_;
  std::unique_ptr<AsmState> s_;
};

}  // namespace kasm51::lang
