// to_charset, from_charset and the upper half of code page 437.
#include "lang/charsets.h"

#include <array>

namespace kasm51::lang {

namespace {

// Code page 437, bytes 80h to FFh; the lower half is ASCII.
constexpr char16_t kCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The next character of UTF-8 text at `at` (well formed, as JSON gives it;
// a stray byte is taken as itself).
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto c = static_cast<unsigned char>(text[at++]);
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t cp = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
  for (; more > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; --more)
    cp = (cp << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::optional<Charset> charset_named(std::string_view name) {
  std::string n;
  for (char c : name) n += lower_ascii(c);
  if (n == "utf-8" || n == "utf8") return Charset::kUtf8;
  if (n == "latin1" || n == "latin-1" || n == "iso-8859-1") return Charset::kLatin1;
  if (n == "cp437" || n == "ibm437") return Charset::kCp437;
  return std::nullopt;
}

std::string_view charset_name(Charset c) {
  switch (c) {
    case Charset::kUtf8: return "utf-8";
    case Charset::kLatin1: return "latin1";
    case Charset::kCp437: return "cp437";
  }
  return "utf-8";
}

char32_t code_point(unsigned char byte, Charset c) {
  if (byte < 0x80 || c == Charset::kLatin1) return byte;
  if (c == Charset::kCp437) return kCp437[byte - 0x80];
  return byte;
}

std::string to_charset(std::string_view utf8, Charset c, std::vector<Unencodable>* lost) {
  if (c == Charset::kUtf8) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t cp = next_code_point(utf8, at);
    char byte = '?';
    if (cp < 0x80 || (c == Charset::kLatin1 && cp < 0x100)) {
      byte = static_cast<char>(cp);
    } else if (c == Charset::kCp437) {
      for (int i = 0; i < 128; ++i)
        if (kCp437[i] == cp) byte = static_cast<char>(0x80 + i);
    }
    if (byte == '?' && cp != '?' && lost) lost->push_back({static_cast<uint32_t>(out.size()), cp});
    out += byte;
  }
  return out;
}

std::string from_charset(std::string_view bytes, Charset c, std::span<const Unencodable> lost) {
  if (c == Charset::kUtf8) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  std::size_t next = 0;  // the next of lost
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (next < lost.size() && lost[next].offset == i) {
      append_utf8(out, lost[next++].character);
      continue;
    }
    append_utf8(out, code_point(static_cast<unsigned char>(bytes[i]), c));
  }
  return out;
}

}  // namespace kasm51::lang
