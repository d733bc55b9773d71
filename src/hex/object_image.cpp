// Parsing and checking the object file's text.
#include "hex/object_image.h"

#include <cstdio>

#include "hex/record_text.h"

namespace kasm51::hex {

namespace {

// The length of the text without one final line end.
std::size_t content_length(std::string_view text) {
  if (text.ends_with("\r\n")) return text.size() - 2;
  if (text.ends_with('\n')) return text.size() - 1;
  return text.size();
}

std::string address_text(uint16_t address) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04Xh", static_cast<unsigned>(address));
  return buf;
}

bool fail(ObjectError& error, std::size_t offset, std::string message) {
  error.offset = offset;
  error.message = std::move(message);
  return false;
}

bool not_hex(ObjectError& error, std::string_view text, std::size_t offset) {
  std::string message = "not a hexadecimal digit " + quote_char(text[offset]);
  if (offset < 8) message += " in the header";
  return fail(error, offset, std::move(message));
}

// Reads the 8-digit header into image.start and image.end.
bool parse_header(std::string_view text, std::size_t length, ObjectImage& image,
                  ObjectError& error) {
  unsigned fields = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == length)
      return fail(error, i,
                  "the file ends inside the header: 8 hexadecimal digits expected, " +
                      std::to_string(i) + " found");
    int digit = hex_digit_value(text[i]);
    if (digit < 0) return not_hex(error, text, i);
    fields = fields << 4 | static_cast<unsigned>(digit);
  }
  image.start = static_cast<uint16_t>(fields >> 16);
  image.end = static_cast<uint16_t>(fields & 0xFFFF);
  return true;
}

}  // namespace

std::size_t range_size(uint16_t start, uint16_t end) {
  std::size_t size = static_cast<uint16_t>(end - start);
  return size == 0 ? 65536 : size;
}

std::string quote_char(char c) {
  switch (c) {
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\0': return "'\\0'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    default: break;
  }
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return std::string{'\'', c, '\''};
  char buf[8];
  std::snprintf(buf, sizeof buf, "'\\x%02x'", static_cast<unsigned>(u));
  return buf;
}

bool parse_object(std::string_view text, ObjectImage& image, ObjectError& error) {
  image = ObjectImage{};
  const std::size_t length = content_length(text);
  if (!parse_header(text, length, image, error)) return false;
  const std::size_t limit = range_size(image.start, image.end);
  for (std::size_t i = 8; i < length; i += 2) {
    int high = hex_digit_value(text[i]);
    if (high < 0) return not_hex(error, text, i);
    if (i + 1 == length)
      return fail(error, i, "odd number of image digits: the last byte has only one");
    int low = hex_digit_value(text[i + 1]);
    if (low < 0) return not_hex(error, text, i + 1);
    // kasm51 lets the location counter run past FFFFh and writes on: the
    // image then holds more bytes than the address space.
    if (image.bytes.size() == limit && (length - 8) / 2 > 65536)
      return fail(error, 8 + 2 * 65536, "the program is larger than the 64 KB code memory");
    if (image.bytes.size() == limit)
      return fail(error, i,
                  "image longer than the header's range of " + std::to_string(limit) +
                      (limit == 1 ? " byte" : " bytes") + " from " + address_text(image.start) + " to " +
                      address_text(image.end));
    image.bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace kasm51::hex
