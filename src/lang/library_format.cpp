// LibraryFormat: put_hex, list_prefix, classify_token and parse_literal on
// a scratch state.
#include "lang/library_format.h"

#include "base/asm_state.h"
#include "operands/number.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "scan/classify.h"

namespace kasm51::lang {

LibraryFormat::LibraryFormat()
    : s_(std::make_unique<AsmState>(AsmIo{&console_, nullptr, &console_, nullptr, nullptr, nullptr})) {}

LibraryFormat::~LibraryFormat() = default;

std::string LibraryFormat::hex(uint16_t value) {
  s_->work_buf.clear();
  put_hex(*s_, value);
  return s_->work_buf;
}

std::string LibraryFormat::listing_fields(uint16_t code, int16_t length, uint16_t address) {
  s_->work_buf.clear();
  s_->current_record = CurrentRecord{code, length, address};
  list_prefix(*s_);
  std::string out = s_->work_buf;
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

char LibraryFormat::operand_class(std::string_view token) {
  s_->token_buf.assign(token);
  classify_token(*s_);
  return s_->class_char;
}

std::string LibraryFormat::hex_literal(uint16_t value, std::size_t width) {
  std::string digits = hex(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  if (digits[0] >= 'A' && digits[0] <= 'F') digits.insert(0, 1, '0');  // a number begins with a digit
  return digits + "h";
}

std::string LibraryFormat::value_literal(uint16_t value, bool address) {
  return hex_literal(value, address || value > 0xFF ? 4 : 2);
}

std::optional<uint16_t> LibraryFormat::number(std::string_view literal) {
  s_->error_count = 0;
  console_.str("");
  uint16_t value = parse_literal(*s_, literal, -1);
  if (s_->error_count != 0) return std::nullopt;
  return value;
}

}  // namespace kasm51::lang
