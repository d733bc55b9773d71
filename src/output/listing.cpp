// list_record, list_prefix, write_report and the printer copy.
#include "output/listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string_view>

#include "base/printer.h"
#include "base/source_reader.h"
#include "output/hex_field.h"
#include "output/object_file.h"

namespace kasm51 {

namespace {

constexpr std::string_view kReportHeading = "     INCLUDE IN HASHTAB:\n";
constexpr std::string_view kPrinterQuestion = "output > PRN or not?(y/n)";
// The first page of the printer copy ends after line 49, every later one
// after 50 more.
constexpr int kPageLines = 50;

void write_to(std::ostream* out, std::string_view text) {
  if (out) out->write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The code field's length for a record: a DB item shows one byte, a DW
// item two.
int16_t code_field_length(int16_t length) {
  if (length == length::kByte) return 1;
  if (length == length::kWord) return 2;
  return length;
}

// Copies a text to out; returns its end.
char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes the address and code field of a record at out (17 characters for
// every length the encoders leave); returns its end.
char* put_prefix(char* out, const CurrentRecord& r) {
  const int16_t length = code_field_length(r.length);
  out = put_hex_word(out, r.address);
  std::memcpy(out, "  ", 2);
  // A one-byte field shows the low byte, whatever the high byte holds.
  out = put_hex_field(out + 2, length == 1 ? (r.code & 0xFF) : r.code, length);
  const int blanks = (length == 1 ? 7 : 5) + (length < 3 ? 2 : 0);
  std::memcpy(out, "         ", 9);  // as many as any field is followed by
  return out + blanks;
}

// Appends one row of the symbol report: the name right-aligned in 8
// columns, upper case, then its value in hex.
void append_symbol_row(std::string& out, const Symbol& sym) {
  const std::size_t name_width = std::max<std::size_t>(8, sym.name.size());
  const int digits = significant_digits(sym.value);
  const std::size_t start = out.size();
  out.resize(start + 4 + name_width + 5 + static_cast<std::size_t>(digits) + 1);
  char* row = out.data() + start;
  std::memset(row, ' ', 4 + name_width - sym.name.size());
  row += 4 + name_width - sym.name.size();
  for (char c : sym.name) *row++ = is_lower_letter(c) ? static_cast<char>(c - 'a' + 'A') : c;
  std::memcpy(row, ":    ", 5);
  row = put_hex_digits(row + 5, sym.value, digits);
  *row = '\n';
}

void write_page_footer(std::ostream& out, int page) {
  char number[16];
  std::snprintf(number, sizeof number, "%4d\n", page);
  std::string footer(5, '\n');
  footer.append(71, ' ');
  footer.append("page:");
  footer.append(number);
  footer.append(10, '\n');
  out.write(footer.data(), static_cast<std::streamsize>(footer.size()));
}

// Sends the printer copy of the listing's text to the printer, and says
// what goes wrong.
void print_listing(AsmState& s, KeptText* listing) {
  std::string reason, text;
  if (!listing || !listing->read(text, &reason)) {
    *s.io.diag << "kasm51: cannot read the listing again for the printer"
               << (listing ? ": " + reason : std::string()) << '\n';
    return;
  }
  std::unique_ptr<std::ostream> printer = s.io.printer->open(&reason);
  if (!printer) {
    *s.io.diag << "kasm51: cannot open the printer: " << reason << '\n';
    return;
  }
  write_printer_copy(text, *printer);
  const std::string fault = s.io.printer->finish(std::move(printer));
  if (!fault.empty()) *s.io.diag << "kasm51: " << fault << '\n';
}

}  // namespace

void list_prefix(AsmState& s) {
  char prefix[kListPrefixMax];
  s.work_buf.append(prefix, put_prefix(prefix, s.current_record));
}

char* list_record(AsmState& s, std::string_view text, char* out) {
  const int16_t length = s.current_record.length;
  if (length == length::kPosition) {
    std::memcpy(out, "\t\t\t", 3);
    s.cursor.last_data_kind = 0;
    return put_text(out + 3, text);
  }
  if (length == length::kComment) return put_text(out, text);
  out = put_prefix(out, s.current_record);
  if (length != length::kByte && length != length::kWord) {
    s.cursor.last_data_kind = 0;
    return put_text(out, text);
  }
  // A DB or DW item shows its source text, or only a line end when it
  // continues the list of the previous listing line.
  const bool continued = s.cursor.last_data_kind == length && s.cursor.last_data_text == text;
  s.cursor.last_data_kind = length;
  if (continued) {
    *out = '\n';
    return out + 1;
  }
  s.cursor.last_data_text.assign(text);
  return put_text(out, text);
}

void write_printer_copy(std::string_view listing, std::ostream& out) {
  SourceReader reader(listing);
  std::string segment, numbered;
  char number[16];
  int page = 1;
  for (int line = 1; reader.next_line(segment); ++line) {
    std::snprintf(number, sizeof number, "%5d: ", line);
    numbered.assign(number);
    numbered.append(segment);
    out.write(numbered.data(), static_cast<std::streamsize>(numbered.size()));
    if ((line + 1) % kPageLines == 0) write_page_footer(out, page++);
  }
}

void write_report(AsmState& s) {
  flush_records(s);
  // Written in slices, as the summary's list of values (base/diagnostics.cpp).
  constexpr std::size_t kSlice = 32 * 1024;
  std::string report;
  report.reserve(kSlice + 64);  // a row is short
  report.append(kReportHeading);
  for (const Symbol& sym : s.symbol_list) {
    append_symbol_row(report, sym);
    if (report.size() >= kSlice) {
      write_to(s.listing_file.get(), report);
      report.clear();
    }
  }
  write_to(s.listing_file.get(), report);
}

void offer_printer_copy(AsmState& s, KeptText* listing) {
  if (!s.io.printer) return;  // no printer bound: nothing to ask
  std::ostream& console = *s.io.console;
  write_to(&console, kPrinterQuestion);
  console.flush();
  int answer = s.io.input ? s.io.input->get() : std::char_traits<char>::eof();
  if (answer == 'y' || answer == 'Y') print_listing(s, listing);
}

}  // namespace kasm51
