// report_error, print_summary and the error messages.
#include "base/diagnostics.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string_view>

#include "base/run_observer.h"

namespace kasm51 {

namespace {

// Messages of the error codes 0 to 7, by code.
constexpr std::string_view kMessages[] = {
    "invalid identification",
    "invalid data",
    "undefind identification",
    "identification defind repeated",
    "bad operation",
    "bad operand",
    "jump out of page",
    "bad address",
};
constexpr std::string_view kTooLong = "program is too long";

// Appends a name in upper case (only the letters a to z change).
void append_upper(std::string& out, std::string_view name) {
  for (char c : name) out.push_back(is_lower_letter(c) ? static_cast<char>(c - 'a' + 'A') : c);
}

// Appends a symbol's line of the summary after pass 2: four blanks, the
// name in upper case, three blanks and the value as printf's "%4x" gives it.
void append_value_line(std::string& lines, const Symbol& sym) {
  constexpr char kLowerHex[] = "0123456789abcdef";
  const std::size_t start = lines.size();
  lines.resize(start + 4 + sym.name.size() + 8);
  char* out = lines.data() + start;
  std::memcpy(out, "    ", 4);
  out += 4;
  for (char c : sym.name) *out++ = is_lower_letter(c) ? static_cast<char>(c - 'a' + 'A') : c;
  std::memcpy(out, "      0\n", 8);  // three blanks and the value in four columns
  char* digit = out + 6;
  for (uint16_t v = sym.value; v != 0; v = static_cast<uint16_t>(v >> 4)) *digit-- = kLowerHex[v & 0xF];
}

void write_both(AsmState& s, std::string_view text) {
  s.io.console->write(text.data(), static_cast<std::streamsize>(text.size()));
  if (s.error_file) s.error_file->write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

std::string_view error_message(int16_t code) {
  return code >= 0 && code < 8 ? kMessages[code] : kTooLong;
}

void report_error(AsmState& s, int16_t code) {
  if (code == err::kEndMissing) return;  // a missing END is not an error
  s.no_error = false;
  ++s.error_count;
  if (code < 0 || code >= 8) s.keep_reading = false;
  if (s.recorder && s.recorder->error(s, code)) return;
  char prefix[24];
  int n = std::snprintf(prefix, sizeof prefix, "%4d:  ", static_cast<int>(s.cursor.line_number));
  std::string line(prefix, static_cast<std::size_t>(n));
  line += error_message(code);
  line += '\n';
  write_both(s, line);
  if (s.io.observer) s.io.observer->on_error(s.cursor.line_number, code, s.pass);
}

int32_t print_summary(AsmState& s) {
  for (const Symbol& sym : s.symbol_list) {
    if (sym.defined != 0) continue;
    std::string line = "undefined identification : ";
    append_upper(line, sym.name);
    line += '\n';
    write_both(s, line);
    if (s.io.observer) s.io.observer->on_undefined(sym.name);
    ++s.error_count;
    s.no_error = false;
    s.pass = kRunStopped;
  }
  std::ostream& out = *s.io.console;
  if (s.pass == 1) {
    // Written in slices: one small buffer, whose memory is at hand, serves
    // the whole list (a buffer for all of it would be fresh pages).
    constexpr std::size_t kSlice = 32 * 1024;
    std::string lines;
    lines.reserve(kSlice + 64);  // a line is short
    for (const Symbol& sym : s.symbol_list) {
      if (sym.defined != 0) append_value_line(lines, sym);
      if (lines.size() >= kSlice) {
        out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        lines.clear();
      }
    }
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  }
  if (s.error_count != 0) {
    char count[24];
    std::snprintf(count, sizeof count, "%4d", static_cast<int>(s.error_count));
    out << "  errors  " << count << '\n';
  } else if (s.pass == 1) {
    out << "  no error  " << '\n';
  }
  return s.error_count;
}

}  // namespace kasm51
